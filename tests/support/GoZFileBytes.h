// Writes GoZ files chunk by chunk as the host lays them out, and splits a file back into
// its chunks, so tests compare host files byte for byte without the reader under test.
//
// Layout: 32-byte header ("GoZb", a NUL-terminated comment, zeros); chunks of
// {int32 tag, int32 size of the whole chunk, int32 count, float32 value} and data; texts
// are their characters, a NUL and zero padding up to a multiple of 4; tag 0 ends the file.
#pragma once

#include "tests/support/LittleEndianBytes.h"

#include <QMap>
#include <QVector>

#include <initializer_list>

namespace testbytes {

class GoZFileBytes
{
public:
    explicit GoZFileBytes(const QByteArray& comment = "Exported by GoZ SDK")
    {
        m_bytes = "GoZb" + comment.left(27);
        m_bytes.append(QByteArray(32 - m_bytes.size(), '\0'));
    }

    GoZFileBytes& chunk(std::int32_t tag, std::int32_t count, const QByteArray& data, float value = 0.0f)
    {
        appendInt32(m_bytes, tag);
        appendInt32(m_bytes, 16 + data.size());
        appendInt32(m_bytes, count);
        appendFloat(m_bytes, value);
        m_bytes.append(data);
        return *this;
    }

    GoZFileBytes& text(std::int32_t tag, const QByteArray& content, float value = 0.0f)
    {
        QByteArray data = content;
        data.append('\0');
        while (data.size() % 4 != 0)
            data.append('\0');
        return chunk(tag, 1, data, value);
    }

    GoZFileBytes& int32s(std::int32_t tag, std::int32_t count, std::initializer_list<std::int32_t> values)
    {
        QByteArray data;
        for (std::int32_t v : values)
            appendInt32(data, v);
        return chunk(tag, count, data);
    }

    GoZFileBytes& floats(std::int32_t tag, std::int32_t count, const QVector<float>& values)
    {
        QByteArray data;
        for (float v : values)
            appendFloat(data, v);
        return chunk(tag, count, data);
    }

    GoZFileBytes& uint16s(std::int32_t tag, const QVector<std::uint16_t>& values)
    {
        QByteArray data;
        for (std::uint16_t v : values)
            appendUInt16(data, v);
        return chunk(tag, values.size(), data);
    }

    GoZFileBytes& end() { return chunk(0, 0, QByteArray()).fixEndSize(); }

    const QByteArray& bytes() const { return m_bytes; }

private:
    // The end chunk's size field is 0, not 16.
    GoZFileBytes& fixEndSize()
    {
        const int at = m_bytes.size() - 12;
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = '\0';
        return *this;
    }

    QByteArray m_bytes;
};

inline std::int32_t int32At(const QByteArray& bytes, int at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Every chunk of a well-formed file by tag (header and data), plus the file header under
// the key -1. A later chunk of one tag replaces an earlier one.
inline QMap<std::int32_t, QByteArray> goZChunks(const QByteArray& file)
{
    QMap<std::int32_t, QByteArray> chunks;
    if (file.size() < 32)
        return chunks;
    chunks.insert(-1, file.left(32));
    int at = 32;
    while (at + 16 <= file.size()) {
        const std::int32_t tag = int32At(file, at);
        const std::int32_t size = int32At(file, at + 4);
        if (tag == 0 || size < 16 || at + size > file.size())
            break;
        chunks.insert(tag, file.mid(at, size));
        at += size;
    }
    return chunks;
}

} // namespace testbytes
