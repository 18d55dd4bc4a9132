#pragma once
// Texture buffer of three floats per element: positions and normals.
// Contract of VGLTexBuffer.
#include "gl/VGLTexBuffer.h"

#include <QVector3D>
#include <QVector>

namespace Velm {

class VGLTexBufferVector3D : public VGLTexBuffer
{
public:
    // Storage for count elements, content undefined until setData.
    explicit VGLTexBufferVector3D(int count);
    explicit VGLTexBufferVector3D(const QVector<QVector3D>& values);

    // Refused (returns false) unless values holds exactly count() elements.
    bool setData(const QVector<QVector3D>& values);
    // Elements first to first + values.size() - 1 only; refused (false) when they do not
    // all lie in the buffer.
    bool setRange(int first, const QVector<QVector3D>& values);
    bool setRange(int first, const QVector3D* values, int valueCount);
};

} // namespace Velm
