/*
 * Expands indexed elements into a flat array, one element per stream entry, and caches the latest
 * result. gather() compares both revisions and the fallback's bytes with those of its last run and
 * calls gatherElements() when one differs. It returns a reference to the cache, so a later run
 * changes what the caller sees.
 */
#include "gl/VGLHostGather.h"

#include "gl/VGLBufferFloat.h"
#include "gl/VGLTexBuffer.h"

#include <cstring>

namespace Velm {

// With 12-byte elements and a table of three, the stream 2, 0 copies bytes 24 to 35, then 0 to 11.
QByteArray gatherElements(const QByteArray& table, int elementBytes, const QByteArray& stream,
                          const QByteArray& fallbackElement)
{
    if (elementBytes <= 0)
        return QByteArray();
    const int tableCount = table.size() / elementBytes;
    const int count = stream.size() / int(sizeof(float));
    const float* indices = reinterpret_cast<const float*>(stream.constData());
    QByteArray result(count * elementBytes, '\0');
    // A fallback of another size is ignored, leaving the zero bytes of result.
    const bool hasFallback = fallbackElement.size() == elementBytes;
    for (int i = 0; i < count; ++i) {
        float value = 0;
        std::memcpy(&value, indices + i, sizeof(float));
        const int index = int(value);
        char* out = result.data() + qint64(i) * elementBytes;
        // The sign is tested on the float, as -0.5 truncates to index 0 and would pass as valid.
        if (value >= 0 && index < tableCount)
            std::memcpy(out, table.constData() + qint64(index) * elementBytes, size_t(elementBytes));
        else if (hasFallback)
            std::memcpy(out, fallbackElement.constData(), size_t(elementBytes));
    }
    return result;
}

const QByteArray& VGLHostGather::gather(const VGLTexBuffer& table, const VGLBufferFloat& stream,
                                        const QByteArray& fallbackElement)
{
    if (table.revision() != m_tableRevision || stream.revision() != m_streamRevision || fallbackElement != m_fallback) {
        m_bytes = gatherElements(table.hostData(), table.elementBytes(), stream.hostData(), fallbackElement);
        m_tableRevision = table.revision();
        m_streamRevision = stream.revision();
        m_fallback = fallbackElement;
    }
    return m_bytes;
}

} // namespace Velm
