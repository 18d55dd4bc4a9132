#pragma once
// Texture buffer of two floats per element: texture coordinates.
// Contract of VGLTexBuffer.
#include "gl/VGLTexBuffer.h"

#include <QVector2D>
#include <QVector>

namespace Velm {

class VGLTexBufferVector2D : public VGLTexBuffer
{
public:
    // Storage for count elements, content undefined until setData.
    explicit VGLTexBufferVector2D(int count);
    explicit VGLTexBufferVector2D(const QVector<QVector2D>& values);

    // Refused (returns false) unless values holds exactly count() elements.
    bool setData(const QVector<QVector2D>& values);
};

} // namespace Velm
