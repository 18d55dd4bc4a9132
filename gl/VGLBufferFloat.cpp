/*
 * Uploads floats, converting ints first, and records the element count only if create succeeds;
 * otherwise it stays 0.
 */
#include "gl/VGLBufferFloat.h"

#include "gl/BufferConversions.h"

namespace Velm {

VGLBufferFloat::VGLBufferFloat(const QVector<float>& values)
{
    if (create(QOpenGLBuffer::VertexBuffer, values.constData(), int(values.size() * sizeof(float))))
        m_count = values.size();
}

VGLBufferFloat::VGLBufferFloat(const QVector<int>& values) : VGLBufferFloat(toFloatVector(values)) {}

} // namespace Velm
