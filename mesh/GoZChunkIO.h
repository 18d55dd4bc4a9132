#pragma once
// Chunk-level reading and writing of GoZ files, the host's mesh exchange
// format: a 32-byte header ("GoZb" and a comment) and a sequence of chunks,
// each a 16-byte header {tag, size, count, value} and its data, ending with
// tag 0. All numbers are little-endian.
//
// These routines work on C-runtime streams and are used by GoZMeshData only.
// Files come from outside: every length is computed in 64 bits and every read
// is bounded by the buffer the caller names, so no header value can make a
// routine read or write out of bounds. Failures are answered as false or null;
// nothing is logged. A stream is used by one thread at a time.

#include <cstdint>
#include <cstdio>

struct GoZChunkHeader
{
    int32_t tag = 0;
    int32_t size = 0;
    int32_t count = 0;
    float value = 0.0f;
};

namespace GoZTag {
enum : int32_t
{
    End = 0,
    Text1 = 1,
    Text2 = 2,
    Value5001 = 5001,
    Vertices = 10001,
    Skipped10002 = 10002,
    FacesQuad = 20001,
    FacesQuad2 = 20002,
    FacesTriple = 20003,
    UvsQuad = 25001,
    UvsTriple = 25002,
    Skipped30001 = 30001,
    Values30002 = 30002,
    Data35001 = 35001,
    Polygroups = 40001,
    Text45001 = 45001,
    Text50001 = 50001,
    Text55001 = 55001,
};
}

constexpr int kGoZFileHeaderBytes = 32;
constexpr int kGoZChunkHeaderBytes = 16;

bool isGoZTextTag(int32_t tag);

// Data bytes of a chunk that holds `count` elements of `tag` (0 for a text or
// an unknown tag, 4 for tag 5001). Negative for a negative count.
int64_t goZArrayDataBytes(int32_t tag, int64_t count);

// Opens a regular file (not a FIFO, device or folder, which could block or
// never end) for binary reading and checks the header: the first four bytes
// must be "GoZb" in any mix of case. Null on any failure (the stream is closed).
FILE* openGoZFile(const char* path);

// Reads 16 bytes; false on a short read.
bool readGoZChunkHeader(FILE* stream, GoZChunkHeader& header);

// Moves to the end of the chunk whose header was just read. False for a size
// below 16 or a failed seek.
bool skipGoZChunk(FILE* stream, const GoZChunkHeader& header);

// Reads the chunk's data (its array length, or size - 16 for a text) into the
// buffer and moves to the end of the chunk. A size field smaller than the
// data is tolerated: the next header is then read right behind the data.
// False when the data is longer than bufferBytes, on a short read or a failed
// seek.
bool readGoZChunkData(FILE* stream, const GoZChunkHeader& header, void* buffer, int64_t bufferBytes);

// Reads the chunk whose header was just read as it stands in the file: the 16
// header bytes followed by its size - 16 data bytes, header.size bytes in all.
// False for a size below 16, a buffer shorter than the chunk or a short read.
bool readGoZChunkBytes(FILE* stream, const GoZChunkHeader& header, void* buffer, int64_t bufferBytes);

// Opens for binary writing and writes the 32-byte header with at most 27
// characters of the comment (none when null). Null on failure.
FILE* createGoZFile(const char* path, const char* comment);

// Writes one chunk. Array tags take goZArrayDataBytes(tag, count) bytes of
// data, tag 5001 exactly 4; a text tag takes the NUL-terminated text in data
// and pads it with zeros to a multiple of 4 (no data at all: a bare header,
// the form of a 55001 chunk that carries only its value); tag 0 and unknown
// tags write a bare header. False when dataBytes is shorter than the chunk needs (nothing
// is written then) or on a short write.
bool writeGoZChunk(FILE* stream, int32_t tag, int32_t count, const void* data, int64_t dataBytes, float value);

// Writes a chunk read by readGoZChunkBytes unchanged. False when the bytes are
// not one whole chunk (fewer than 16, a size field other than their number) or
// are an end chunk, which would end the file early - nothing is written then -
// and on a short write.
bool writeGoZChunkBytes(FILE* stream, const void* chunk, int64_t bytes);

// Closes the stream; false when buffered data could not be written.
bool closeGoZFile(FILE* stream);
