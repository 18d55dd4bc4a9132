#pragma once
// The vertex-array path of the materials on contexts that cannot read float
// textures in vertex shaders: per-corner (or per-edge-end) arrays gathered on
// the CPU from the host copies of a texture buffer and an index stream, kept
// until either input changes.
//
// Ownership: owns the gathered bytes; borrows the buffers for one call.
// Threads: GUI thread.
#include <QByteArray>

class VGLTexBuffer;

namespace Velm {

class VGLBufferFloat;

// Element stream[i] of table for every i; indices outside the table give
// fallbackElement (or zero bytes when it is empty).
QByteArray gatherElements(const QByteArray& table, int elementBytes, const QByteArray& stream,
                          const QByteArray& fallbackElement = QByteArray());

class VGLHostGather
{
public:
    // The gathered array for these inputs, recomputed only when they changed.
    const QByteArray& gather(const VGLTexBuffer& table, const VGLBufferFloat& stream,
                             const QByteArray& fallbackElement = QByteArray());

private:
    quint64 m_tableRevision = 0;
    quint64 m_streamRevision = 0;
    QByteArray m_fallback;
    QByteArray m_bytes;
};

} // namespace Velm
