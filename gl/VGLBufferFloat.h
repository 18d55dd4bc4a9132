#pragma once
// Vertex buffer of floats: index streams read as one-float attributes.
// Contract of VGLBuffer.
#include "gl/VGLBuffer.h"

#include <QVector>

namespace Velm {

class VGLBufferFloat : public VGLBuffer
{
public:
    explicit VGLBufferFloat(const QVector<float>& values);
    // Each int becomes a float value (exact below 2^24).
    explicit VGLBufferFloat(const QVector<int>& values);
    int count() const override { return m_count; }

private:
    int m_count = 0;
};

} // namespace Velm
