/*
 * Stores 2D vectors as two-float texels, uploading the vector's own memory without repacking it.
 */
#include "gl/VGLTexBufferVector2D.h"

#include <QOpenGLFunctions>

namespace Velm {

VGLTexBufferVector2D::VGLTexBufferVector2D(int count) : VGLTexBuffer(count, GL_RG32F, GL_RG, GL_FLOAT, 4, 2) {}

VGLTexBufferVector2D::VGLTexBufferVector2D(const QVector<QVector2D>& values) : VGLTexBufferVector2D(values.size())
{
    setData(values);
}

bool VGLTexBufferVector2D::setData(const QVector<QVector2D>& values)
{
    if (values.size() != count())
        return false;
    // The upload reads the array as plain floats, so padding inside QVector2D would shift every
    // later element.
    static_assert(sizeof(QVector2D) == 2 * sizeof(float), "QVector2D must be two packed floats");
    VGLTexBuffer::setData(values.constData());
    return true;
}

} // namespace Velm
