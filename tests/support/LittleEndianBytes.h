// Builds host files byte by byte in tests, so layouts are written out independently of the
// readers under test.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>

namespace testbytes {

inline void appendInt32(QByteArray& out, std::int32_t value)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.append(char((bits >> (8 * i)) & 0xff));
}

inline void appendUInt16(QByteArray& out, std::uint16_t value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

inline void appendFloat(QByteArray& out, float value)
{
    std::int32_t bits;
    std::memcpy(&bits, &value, 4);
    appendInt32(out, bits);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace testbytes
