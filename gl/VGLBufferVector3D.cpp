/*
 * Uploads packed vectors, 12 bytes each, and counts them only if create succeeds.
 */
#include "gl/VGLBufferVector3D.h"

namespace Velm {

VGLBufferVector3D::VGLBufferVector3D(const QVector<QVector3D>& values)
{
    if (create(QOpenGLBuffer::VertexBuffer, values.constData(), int(values.size() * sizeof(QVector3D))))
        m_count = values.size();
}

} // namespace Velm
