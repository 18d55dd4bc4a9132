/*
 * Moves GoZ file headers and chunks between a C stream and memory. A reader calls openGoZFile(),
 * then alternates readGoZChunkHeader() with one of the skip, data or bytes routines, which expect
 * the stream right behind the header and on success leave it where the next header is read. A
 * writer calls createGoZFile(), writes its chunks with an End chunk last, and closes with
 * closeGoZFile(). The only state between calls is the stream and its position. Numbers are copied
 * in the machine's own byte order, which must therefore be little-endian.
 */
#include "mesh/GoZChunkIO.h"

#include <cctype>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lower case, because openGoZFile() lowers each byte before comparing.
constexpr char kMagic[] = "gozb";

bool writeAll(FILE* stream, const void* data, size_t bytes)
{
    // With zero bytes the data pointer is not touched, so it may be null, as for a bare header.
    return bytes == 0 || std::fwrite(data, 1, bytes, stream) == bytes;
}

// A FIFO or device named like a mesh file would block the open or the reads
// forever; only a regular file is opened, and the check is made on the opened
// descriptor so that the file cannot be swapped in between.
FILE* openRegularFileForReading(const char* path)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // below is reached.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    // Once the file is known to be regular, only the non-blocking flag is taken off again; the
    // other status flags stay.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, "rb");
    // A successful fdopen hands the descriptor to the stream; after a failed one it is still ours
    // to close.
    if (!stream)
        ::close(fd);
    return stream;
}

void encodeHeader(const GoZChunkHeader& header, unsigned char bytes[kGoZChunkHeaderBytes])
{
    // Copying field by field fixes the offsets at 0, 4, 8 and 12, whatever the layout of the
    // struct.
    std::memcpy(bytes, &header.tag, 4);
    std::memcpy(bytes + 4, &header.size, 4);
    std::memcpy(bytes + 8, &header.count, 4);
    std::memcpy(bytes + 12, &header.value, 4);
}

bool seekForward(FILE* stream, int64_t bytes)
{
    if (bytes == 0)
        return true;
    // Seeking past the end of a regular file succeeds, so true does not prove that the bytes
    // exist; the next header read then comes up short.
    return fseeko(stream, static_cast<off_t>(bytes), SEEK_CUR) == 0;
}

} // namespace

bool isGoZTextTag(int32_t tag)
{
    switch (tag) {
    case GoZTag::Text1:
    case GoZTag::Text2:
    case GoZTag::Text45001:
    case GoZTag::Text50001:
    case GoZTag::Text55001:
        return true;
    default:
        return false;
    }
}

int64_t goZArrayDataBytes(int32_t tag, int64_t count)
{
    switch (tag) {
    case GoZTag::Vertices:
    case GoZTag::FacesTriple:
        return 12 * count;
    case GoZTag::Skipped10002:
    case GoZTag::UvsTriple:
        return 24 * count;
    case GoZTag::FacesQuad:
    case GoZTag::FacesQuad2:
        return 16 * count;
    case GoZTag::UvsQuad:
        return 32 * count;
    case GoZTag::Skipped30001:
        return count;
    case GoZTag::Values30002:
    case GoZTag::Polygroups:
        return 2 * count;
    case GoZTag::Data35001:
        return 4 * count;
    // One 4-byte value, whatever the count says.
    case GoZTag::Value5001:
        return 4;
    default:
        return 0;
    }
}

FILE* openGoZFile(const char* path)
{
    FILE* stream = openRegularFileForReading(path);
    if (!stream)
        return nullptr;
    unsigned char header[kGoZFileHeaderBytes];
    bool ok = std::fread(header, 1, sizeof header, stream) == sizeof header;
    // All four magic bytes must match: a header of zeros is not a GoZ file.
    for (int i = 0; ok && i < 4; ++i)
        ok = std::tolower(header[i]) == kMagic[i];
    if (!ok) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

bool readGoZChunkHeader(FILE* stream, GoZChunkHeader& header)
{
    unsigned char bytes[kGoZChunkHeaderBytes];
    if (std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes)
        return false;
    std::memcpy(&header.tag, bytes, 4);
    std::memcpy(&header.size, bytes + 4, 4);
    std::memcpy(&header.count, bytes + 8, 4);
    std::memcpy(&header.value, bytes + 12, 4);
    return true;
}

bool skipGoZChunk(FILE* stream, const GoZChunkHeader& header)
{
    // The size includes the 16 header bytes; a smaller one would move the stream backwards.
    if (header.size < kGoZChunkHeaderBytes)
        return false;
    return seekForward(stream, int64_t(header.size) - kGoZChunkHeaderBytes);
}

bool readGoZChunkData(FILE* stream, const GoZChunkHeader& header, void* buffer, int64_t bufferBytes)
{
    if (header.size < kGoZChunkHeaderBytes || header.count < 0)
        return false;
    const int64_t payload = int64_t(header.size) - kGoZChunkHeaderBytes;
    // A text is measured by its size field, an array by its count. Two vertices in a chunk of size
    // 48 give payload 32 and length 24, so 8 bytes are skipped at the end. An unknown tag has
    // length 0 and is skipped whole.
    const int64_t length = isGoZTextTag(header.tag) ? payload : goZArrayDataBytes(header.tag, header.count);
    if (length > bufferBytes)
        return false;
    if (length > 0 && std::fread(buffer, 1, size_t(length), stream) != size_t(length))
        return false;
    return payload > length ? seekForward(stream, payload - length) : true;
}

bool readGoZChunkBytes(FILE* stream, const GoZChunkHeader& header, void* buffer, int64_t bufferBytes)
{
    // The buffer must hold the header too, so the whole size is compared, not just the payload.
    if (header.size < kGoZChunkHeaderBytes || header.size > bufferBytes)
        return false;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // The stream is already past the header, so its bytes are rebuilt from the struct.
    encodeHeader(header, bytes);
    const size_t payload = size_t(header.size) - kGoZChunkHeaderBytes;
    return payload == 0 || std::fread(bytes + kGoZChunkHeaderBytes, 1, payload, stream) == payload;
}

FILE* createGoZFile(const char* path, const char* comment)
{
    FILE* stream = std::fopen(path, "wb");
    if (!stream)
        return nullptr;
    char header[kGoZFileHeaderBytes] = {'G', 'o', 'Z', 'b'};
    // At most 27 characters land in bytes 4 to 30; byte 31 keeps its zero from the initializer, so
    // the comment stays terminated.
    if (comment)
        std::strncpy(header + 4, comment, kGoZFileHeaderBytes - 5);
    if (!writeAll(stream, header, sizeof header)) {
        // Only the stream is closed; the incomplete file stays on disk for the caller to remove.
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

bool writeGoZChunk(FILE* stream, int32_t tag, int32_t count, const void* data, int64_t dataBytes, float value)
{
    int64_t length = 0;
    int64_t padding = 0;
    int32_t size = kGoZChunkHeaderBytes;
    if (tag == GoZTag::End) {
        size = 0;
    } else if (isGoZTextTag(tag) && dataBytes > 0) {
        if (!data)
            return false;
        // The search stops at dataBytes, so a text without its NUL is refused rather than read
        // beyond the buffer.
        const void* nul = std::memchr(data, 0, size_t(dataBytes));
        if (!nul)
            return false;
        length = static_cast<const char*>(nul) - static_cast<const char*>(data) + 1;
        // The length counts the NUL: "abcd" gives 5, padding 3 and a chunk size of 24. The outer %
        // 4 turns a padding of 4 into 0.
        padding = (4 - length % 4) % 4;
    } else {
        length = goZArrayDataBytes(tag, count);
        // Surplus data is accepted, but just the length derived from the count is written. A text
        // tag without data also comes here, with length 0.
        if (length < 0 || length > dataBytes || (length > 0 && !data))
            return false;
    }
    if (tag != GoZTag::End) {
        const int64_t total = kGoZChunkHeaderBytes + length + padding;
        // The size field is a signed 32-bit number, so a larger total cannot be stored.
        if (total > INT32_MAX)
            return false;
        size = int32_t(total);
    }
    unsigned char header[kGoZChunkHeaderBytes];
    encodeHeader(GoZChunkHeader{tag, size, count, value}, header);
    static const char zeros[4] = {};
    return writeAll(stream, header, sizeof header) && writeAll(stream, data, size_t(length))
           && writeAll(stream, zeros, size_t(padding));
}

bool writeGoZChunkBytes(FILE* stream, const void* chunk, int64_t bytes)
{
    if (!chunk || bytes < kGoZChunkHeaderBytes)
        return false;
    GoZChunkHeader header;
    std::memcpy(&header.tag, chunk, 4);
    std::memcpy(&header.size, static_cast<const char*>(chunk) + 4, 4);
    // Readers find the next header through the size field, so it must match the bytes written.
    if (header.tag == GoZTag::End || header.size != bytes)
        return false;
    return writeAll(stream, chunk, size_t(bytes));
}

bool closeGoZFile(FILE* stream)
{
    // Closing flushes the buffer, so a full disk may show up only here. The stream is gone even
    // when this returns false.
    return std::fclose(stream) == 0;
}
