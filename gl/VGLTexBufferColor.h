#pragma once
// Texture buffer of RGBA bytes per element: colour tables (polygroup palette).
// Contract of VGLTexBuffer.
#include "gl/VGLTexBuffer.h"

#include <QColor>
#include <QVector>

namespace Velm {

class VGLTexBufferColor : public VGLTexBuffer
{
public:
    // Storage for count elements, content undefined until setData.
    explicit VGLTexBufferColor(int count);
    explicit VGLTexBufferColor(const QVector<QColor>& values);

    // Refused (returns false) unless values holds exactly count() elements.
    bool setData(const QVector<QColor>& values);
};

} // namespace Velm
