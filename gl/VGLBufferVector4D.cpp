/*
 * Uploads four-float elements and later replaces their values in place.
 */
#include "gl/VGLBufferVector4D.h"

namespace Velm {

VGLBufferVector4D::VGLBufferVector4D(const QVector<QVector4D>& values)
{
    if (create(QOpenGLBuffer::VertexBuffer, values.constData(), int(values.size() * sizeof(QVector4D))))
        m_count = values.size();
}

void VGLBufferVector4D::setData(const QVector<QVector4D>& values)
{
    // Storage is fixed at construction: 3 elements occupy 48 bytes, so 4 would overrun it.
    if (values.size() != m_count)
        return;
    write(values.constData(), int(values.size() * sizeof(QVector4D)));
}

} // namespace Velm
