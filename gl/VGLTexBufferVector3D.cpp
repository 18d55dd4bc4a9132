/*
 * Stores 3D vectors as three-float texels, uploaded straight from the caller's memory, either
 * whole or as a range.
 */
#include "gl/VGLTexBufferVector3D.h"

#include <QOpenGLFunctions>

namespace Velm {

VGLTexBufferVector3D::VGLTexBufferVector3D(int count) : VGLTexBuffer(count, GL_RGB32F, GL_RGB, GL_FLOAT, 4, 3) {}

VGLTexBufferVector3D::VGLTexBufferVector3D(const QVector<QVector3D>& values) : VGLTexBufferVector3D(values.size())
{
    setData(values);
}

bool VGLTexBufferVector3D::setData(const QVector<QVector3D>& values)
{
    if (values.size() != count())
        return false;
    // No repacking happens in either upload path, so element i has to start exactly 12i bytes into
    // the array.
    static_assert(sizeof(QVector3D) == 3 * sizeof(float), "QVector3D must be three packed floats");
    VGLTexBuffer::setData(values.constData());
    return true;
}

bool VGLTexBufferVector3D::setRange(int first, const QVector<QVector3D>& values)
{
    return setRange(first, values.constData(), values.size());
}

// Bounds are checked by the base class, whose refusal is passed on.
bool VGLTexBufferVector3D::setRange(int first, const QVector3D* values, int valueCount)
{
    return VGLTexBuffer::setRange(first, valueCount, values);
}

} // namespace Velm
