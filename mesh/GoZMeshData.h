#pragma once
// The content of one GoZ file, the host's mesh exchange format, held as plain
// arrays so that a file read at start can be written back with new vertex
// positions and every kept chunk otherwise unchanged.
//
// Interpreted chunks: texts 1, 2, 45001, 50001, 55001 (with its header
// value), the int of 5001, vertices (10001), faces (20001/20002/20003),
// texture coordinates (25001/25002) and the per-vertex and per-face arrays
// 30002, 35001 and 40001. They are written back in that fixed order.
//
// Every other chunk (10002, 30001, the host's crease chunk 40002, any tag this
// reader does not know) is carried: kept byte for byte, header and data as in
// the file, with its place, the interpreted chunk it followed. The save puts
// it back behind that chunk, so a file in the host's order comes back in the
// same order. Carried data may be numbered by vertex or face, so it is written
// back only while vertexCount and faceCount are those it was read with; a
// record whose counts changed is saved without it, which keeps the file
// consistent for the host (no chunk that disagrees with the mesh) at the cost
// of that data. None of them is dropped for the host to recompute: the format
// says of none that its content derives from the vertex positions.
//
// Contract:
// - An empty array means the chunk was absent (a chunk of count 0 stores
//   nothing). After a successful load, and as required by save: vertices
//   holds 3 * vertexCount floats; faces holds 4 (3 for 20003) * faceCount
//   indices below vertexCount (negative marks an absent corner); uvs,
//   polygroups, values30002 and data35001 are empty or hold one entry per
//   face or vertex. Callers may replace arrays (new vertex positions) as long
//   as they keep these sizes.
// - Texts hold their characters without the NUL; absent is nullopt.
// - load answers true only when the end chunk was reached and the arrays
//   agree with each other; on false the record keeps the chunks read in full
//   before the failure. Damaged files never make it read out of bounds or
//   allocate more than the file holds; chunks must lie within the first
//   2 GiB - 1 bytes (the format's offsets are 32-bit), and a failed
//   allocation is a failed load, not an exception.
// - save writes to a hidden temporary file beside the target and renames it
//   over the target only when everything was written, so a failed save, or a
//   process that dies while saving, leaves the target as it was. A target
//   that is a link is followed (the link stays) and the file keeps its
//   permissions, as when it is rewritten in place.
// - Paths are 8-bit (UTF-8) strings handed to the C runtime.
// - One thread at a time; the record is not copied.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A chunk kept as read: its 16-byte header and size - 16 bytes of data.
struct GoZCarriedChunk
{
    // Tag of the interpreted chunk it followed in the file (any face or
    // texture-coordinate tag stands for that chunk), 0 when none came before.
    int32_t after = 0;
    std::vector<char> bytes;
};

class GoZMeshData
{
public:
    GoZMeshData() = default;
    GoZMeshData(const GoZMeshData&) = delete;
    GoZMeshData& operator=(const GoZMeshData&) = delete;
    GoZMeshData(GoZMeshData&&) = default;
    GoZMeshData& operator=(GoZMeshData&&) = default;
    ~GoZMeshData() = default;

    void clear();
    bool load(const char* path);
    bool save(const char* path) const;

    // Whether the arrays agree with the counts (see the contract above).
    bool isConsistent() const;

    std::optional<std::string> text1;
    std::optional<std::string> text2;
    int32_t value5001 = 0;
    int32_t vertexCount = 0;
    std::vector<float> vertices;
    int32_t faceCount = 0;
    int32_t faceTag = 0;
    std::vector<int32_t> faces;
    int32_t uvTag = 0;
    std::vector<float> uvs;
    std::vector<uint16_t> values30002;
    std::vector<uint32_t> data35001;
    std::vector<int16_t> polygroups;
    std::optional<std::string> text45001;
    std::optional<std::string> text50001;
    std::optional<std::string> text55001;
    float value55001 = 1.0f;
    // A 55001 chunk without text still carries value55001 and is written back.
    bool has55001 = false;
    // Chunks carried through unread, in file order, and the counts of the mesh
    // they belong to. A caller that renumbers vertices or faces without
    // changing their counts must clear carriedChunks itself.
    std::vector<GoZCarriedChunk> carriedChunks;
    int32_t carriedVertexCount = 0;
    int32_t carriedFaceCount = 0;
};

// Indices per face of a face layout (4 for 20001/20002, 3 for 20003, 0 else).
int goZIndicesPerFace(int32_t faceTag);
// Floats per face of a texture-coordinate layout (8 for 25001, 6 for 25002, 0 else).
int goZUvsPerFace(int32_t uvTag);
