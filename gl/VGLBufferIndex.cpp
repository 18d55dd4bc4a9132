/*
 * Uploads the indices and sets the count only if create succeeds.
 */
#include "gl/VGLBufferIndex.h"

namespace Velm {

VGLBufferIndex::VGLBufferIndex(const QVector<int>& values)
{
    if (create(QOpenGLBuffer::IndexBuffer, values.constData(), int(values.size() * sizeof(int))))
        m_count = values.size();
}

} // namespace Velm
