#pragma once
// Vertex buffer of three floats per element: line end points.
// Contract of VGLBuffer.
#include "gl/VGLBuffer.h"
#include <QVector3D>
#include <QVector>

namespace Velm {

class VGLBufferVector3D : public VGLBuffer
{
public:
    explicit VGLBufferVector3D(const QVector<QVector3D>& values);

    int count() const override { return m_count; }

private:
    int m_count = 0;
};

} // namespace Velm
