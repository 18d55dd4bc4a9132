#pragma once
// Vertex buffer of four floats per element: colours per corner or per line end.
// Contract of VGLBuffer.
#include "gl/VGLBuffer.h"
#include <QVector4D>
#include <QVector>

namespace Velm {

class VGLBufferVector4D : public VGLBuffer
{
public:
    explicit VGLBufferVector4D(const QVector<QVector4D>& values);
    // The caller keeps the element count unchanged; other sizes are refused.
    void setData(const QVector<QVector4D>& values);
    int count() const override { return m_count; }

private:
    int m_count = 0;
};

} // namespace Velm
