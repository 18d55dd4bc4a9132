#pragma once
// Index buffer of 32-bit indices (drawn as GL_UNSIGNED_INT): corners and edge ends of a selection.
// Contract of VGLBuffer.
#include "gl/VGLBuffer.h"

#include <QVector>

namespace Velm {

class VGLBufferIndex : public VGLBuffer
{
public:
    explicit VGLBufferIndex(const QVector<int>& values);

    int count() const override { return m_count; }

private:
    int m_count = 0;
};

} // namespace Velm
