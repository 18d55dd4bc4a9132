#include "mesh/GoZMeshData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes GoZ bytes by hand, little-endian, independent of the code under test.
class Bytes
{
public:
    Bytes& raw(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& i32(int32_t v) { return pod(v); }
    Bytes& f32(float v) { return pod(v); }
    Bytes& u16(uint16_t v) { return pod(v); }
    Bytes& i16(int16_t v) { return pod(v); }
    Bytes& zeros(int n)
    {
        data.insert(data.end(), size_t(n), '\0');
        return *this;
    }
    Bytes& fileHeader(const std::string& magic = "GoZb", const std::string& comment = "Exported by GoZ SDK")
    {
        raw(magic);
        raw(comment);
        return zeros(28 - int(comment.size()));
    }
    Bytes& chunk(int32_t tag, int32_t size, int32_t count, float value = 0.0f)
    {
        return i32(tag).i32(size).i32(count).f32(value);
    }
    Bytes& end() { return chunk(0, 0, 0); }

    template <typename T>
    Bytes& pod(T v)
    {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        data.insert(data.end(), b, b + sizeof(T));
        return *this;
    }

    std::vector<char> data;
};

// A file in the exact form the writer produces: every kept chunk, texts
// padded to 4, and a 30002 chunk of odd length so that the chunks behind it
// start at offsets that are not multiples of 4. `behind` may append chunks
// behind the one of each tag (0: behind the file header).
Bytes canonicalFile(const std::function<void(int32_t tag, Bytes&)>& behind = {})
{
    const auto then = [&](int32_t tag, Bytes& b) {
        if (behind)
            behind(tag, b);
    };
    Bytes b;
    b.fileHeader();
    then(0, b);
    b.chunk(1, 24, 1).raw("Mesh1").zeros(3);
    then(1, b);
    b.chunk(2, 20, 1).raw("abc").zeros(1);
    then(2, b);
    b.chunk(5001, 20, 1).i32(7);
    then(5001, b);
    b.chunk(10001, 16 + 36, 3);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.5f})
        b.f32(f);
    then(10001, b);
    b.chunk(20001, 16 + 32, 2);
    for (int i : {0, 1, 2, -1, 2, 1, 0, -1})
        b.i32(i);
    then(20001, b);
    b.chunk(25001, 16 + 64, 2);
    for (int i = 0; i < 16; ++i)
        b.f32(0.125f * i);
    then(25001, b);
    b.chunk(30002, 16 + 6, 3).u16(1).u16(65000).u16(65535);
    then(30002, b);
    b.chunk(35001, 16 + 12, 3).raw("abcdefghijkl");
    then(35001, b);
    b.chunk(40001, 16 + 4, 2).i16(-3).i16(9);
    then(40001, b);
    b.chunk(45001, 20, 1).zeros(4);
    then(45001, b);
    b.chunk(50001, 24, 1).raw("abcd").zeros(4);
    then(50001, b);
    b.chunk(55001, 20, 1, 2.5f).raw("z").zeros(3);
    then(55001, b);
    b.end();
    return b;
}

// A float whose bits no arithmetic produces (a signalling NaN): a header value
// copied as a number rather than as bytes could come back changed.
float signallingNan()
{
    const uint32_t bits = 0x7fa00001u;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Chunks the reader does not interpret, as the host might place them among the
// interpreted ones: the crease chunk 40002 behind the polygroups, an unknown tag
// with a signalling NaN in its header and unpadded odd data behind the vertices,
// one in front of everything, and 10002 and 30001 behind the faces.
void hostExtras(int32_t tag, Bytes& b)
{
    switch (tag) {
    case 0:
        b.chunk(60001, 16 + 4, 1).raw("frst");
        break;
    case 10001:
        b.chunk(77777, 16 + 5, 99, signallingNan()).raw("12345");
        break;
    case 20001:
        b.chunk(10002, 16 + 24, 1).raw("twenty-four bytes of it.");
        b.chunk(30001, 16 + 3, 3).raw("xyz");
        break;
    case 40001:
        // Crease flags of the two faces, padded like the host's own chunks.
        b.chunk(40002, 16 + 12, 2).i32(0x0f).i32(0x03).zeros(4);
        break;
    default:
        break;
    }
}

class GoZMeshDataTest : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }

    std::string write(const std::vector<char>& bytes, const char* name = "in.goz") const
    {
        const std::string p = path(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }

    static std::vector<char> read(const std::string& p)
    {
        std::vector<char> bytes;
        FILE* f = std::fopen(p.c_str(), "rb");
        if (!f)
            return bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        return bytes;
    }

    static int32_t i32At(const std::vector<char>& b, size_t offset)
    {
        int32_t v;
        std::memcpy(&v, b.data() + offset, 4);
        return v;
    }
    static float f32At(const std::vector<char>& b, size_t offset)
    {
        float v;
        std::memcpy(&v, b.data() + offset, 4);
        return v;
    }

    QTemporaryDir dir;
};

TEST_F(GoZMeshDataTest, LoadsEveryKeptChunkIncludingUnalignedOnes)
{
    GoZMeshData d;
    ASSERT_TRUE(d.load(write(canonicalFile().data).c_str()));
    EXPECT_EQ(d.text1, std::optional<std::string>("Mesh1"));
    EXPECT_EQ(d.text2, std::optional<std::string>("abc"));
    EXPECT_EQ(d.value5001, 7);
    EXPECT_EQ(d.vertexCount, 3);
    EXPECT_EQ(d.vertices, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0.5f}));
    EXPECT_EQ(d.faceTag, 20001);
    EXPECT_EQ(d.faceCount, 2);
    EXPECT_EQ(d.faces, (std::vector<int32_t>{0, 1, 2, -1, 2, 1, 0, -1}));
    EXPECT_EQ(d.uvTag, 25001);
    ASSERT_EQ(d.uvs.size(), 16u);
    EXPECT_FLOAT_EQ(d.uvs[15], 0.125f * 15);
    EXPECT_EQ(d.values30002, (std::vector<uint16_t>{1, 65000, 65535}));
    ASSERT_EQ(d.data35001.size(), 3u);
    EXPECT_EQ(std::memcmp(d.data35001.data(), "abcdefghijkl", 12), 0);
    EXPECT_EQ(d.polygroups, (std::vector<int16_t>{-3, 9}));
    EXPECT_EQ(d.text45001, std::optional<std::string>(""));
    EXPECT_EQ(d.text50001, std::optional<std::string>("abcd"));
    EXPECT_EQ(d.text55001, std::optional<std::string>("z"));
    EXPECT_FLOAT_EQ(d.value55001, 2.5f);
}

TEST_F(GoZMeshDataTest, CanonicalFileComesBackByteForByte)
{
    const Bytes in = canonicalFile();
    GoZMeshData d;
    ASSERT_TRUE(d.load(write(in.data).c_str()));
    ASSERT_TRUE(d.save(path("out.goz").c_str()));
    EXPECT_EQ(read(path("out.goz")), in.data);
}

TEST_F(GoZMeshDataTest, ScrambledFileComesBackInSaveOrderWithChunksItDoesNotReadBehindTheirNeighbours)
{
    // Same content as the canonical file, but in another order, with another
    // comment, a lower-case magic, over-long padding, chunks the reader does not
    // interpret (10002, 30001, an unknown and a negative tag) and array chunks
    // whose size field is larger or smaller than their data.
    Bytes b;
    b.fileHeader("gozb", "other comment");
    b.chunk(55001, 24, 7, 2.5f).raw("z").zeros(7);
    b.chunk(40001, 16 + 4 + 8, 2).i16(-3).i16(9).raw("trailing");
    b.chunk(10002, 16 + 24, 1).zeros(24);
    b.chunk(35001, 16 + 12, 3).raw("abcdefghijkl");
    b.chunk(30001, 16 + 3, 3).raw("xyz");
    b.chunk(30002, 16, 3).u16(1).u16(65000).u16(65535); // size understates the data
    b.chunk(25001, 16 + 64, 2);
    for (int i = 0; i < 16; ++i)
        b.f32(0.125f * i);
    b.chunk(77777, 16 + 5, 99).raw("12345");
    b.chunk(-5, 16, 0);
    b.chunk(20001, 16 + 32, 2);
    for (int i : {0, 1, 2, -1, 2, 1, 0, -1})
        b.i32(i);
    b.chunk(10001, 16 + 36, 3);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.5f})
        b.f32(f);
    b.chunk(5001, 24, 5).i32(7).i32(12345);
    b.chunk(50001, 24, 1).raw("abcd").zeros(4);
    b.chunk(45001, 20, 1).zeros(4);
    b.chunk(2, 24, 1).raw("abc").zeros(1).raw("wxyz");
    b.chunk(1, 24, 1).raw("Mesh1").zeros(3);
    b.end();
    b.raw("bytes behind the end chunk are never read");

    GoZMeshData d;
    ASSERT_TRUE(d.load(write(b.data).c_str()));
    ASSERT_TRUE(d.save(path("out.goz").c_str()));
    // The interpreted chunks in the order of the save; each other chunk behind the
    // interpreted chunk it followed, as it was.
    const Bytes expected = canonicalFile([](int32_t tag, Bytes& e) {
        if (tag == 25001) {
            e.chunk(77777, 16 + 5, 99).raw("12345");
            e.chunk(-5, 16, 0);
        } else if (tag == 35001) {
            e.chunk(30001, 16 + 3, 3).raw("xyz");
        } else if (tag == 40001) {
            e.chunk(10002, 16 + 24, 1).zeros(24);
        }
    });
    EXPECT_EQ(read(path("out.goz")), expected.data);
}

TEST_F(GoZMeshDataTest, ChunksItDoesNotReadComeBackByteForByteInTheirPlaceWithNewPositions)
{
    const std::string target = write(canonicalFile(hostExtras).data, "target.goz");
    GoZMeshData d;
    ASSERT_TRUE(d.load(target.c_str()));
    d.vertices = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    ASSERT_TRUE(d.save(target.c_str()));

    // The same file with the new positions in the vertex chunk, and nothing else changed.
    std::vector<char> expected = canonicalFile(hostExtras).data;
    const size_t vertexData = 32 + 20 + 24 + 20 + 20 + 16;
    ASSERT_EQ(i32At(expected, vertexData - 16), 10001);
    for (int i = 0; i < 9; ++i) {
        const float v = float(9 - i);
        std::memcpy(expected.data() + vertexData + 4 * i, &v, 4);
    }
    EXPECT_EQ(read(target), expected);
}

TEST_F(GoZMeshDataTest, MeshOfOtherCountsIsSavedWithoutTheChunksItDoesNotRead)
{
    // Data numbered by the old vertices or faces would not fit: the file keeps only
    // what describes the new mesh, and loads back.
    const struct
    {
        const char* name;
        std::function<void(GoZMeshData&)> change;
    } cases[] = {
        {"one vertex more",
         [](GoZMeshData& d) {
             d.vertexCount = 4;
             d.vertices.insert(d.vertices.end(), {2, 2, 2});
             d.values30002.push_back(5);
             d.data35001.push_back(0x44434241u);
         }},
        {"one face less",
         [](GoZMeshData& d) {
             d.faceCount = 1;
             d.faces.resize(4);
             d.uvs.resize(8);
             d.polygroups.resize(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GoZMeshData d;
        ASSERT_TRUE(d.load(write(canonicalFile(hostExtras).data).c_str()));
        c.change(d);
        ASSERT_TRUE(d.save(path("out.goz").c_str()));
        GoZMeshData back;
        ASSERT_TRUE(back.load(path("out.goz").c_str()));
        EXPECT_TRUE(back.carriedChunks.empty());
        EXPECT_EQ(back.vertexCount, d.vertexCount);
        EXPECT_EQ(back.faces, d.faces);
        EXPECT_EQ(back.polygroups, d.polygroups);
    }

    // The byte layout of the first case: the canonical file with the fourth vertex and
    // its per-vertex entries, and none of the host's other chunks.
    GoZMeshData d;
    ASSERT_TRUE(d.load(write(canonicalFile(hostExtras).data).c_str()));
    cases[0].change(d);
    ASSERT_TRUE(d.save(path("out.goz").c_str()));
    Bytes e;
    e.fileHeader();
    e.chunk(1, 24, 1).raw("Mesh1").zeros(3);
    e.chunk(2, 20, 1).raw("abc").zeros(1);
    e.chunk(5001, 20, 1).i32(7);
    e.chunk(10001, 16 + 48, 4);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.5f, 2.f, 2.f, 2.f})
        e.f32(f);
    e.chunk(20001, 16 + 32, 2);
    for (int i : {0, 1, 2, -1, 2, 1, 0, -1})
        e.i32(i);
    e.chunk(25001, 16 + 64, 2);
    for (int i = 0; i < 16; ++i)
        e.f32(0.125f * i);
    e.chunk(30002, 16 + 8, 4).u16(1).u16(65000).u16(65535).u16(5);
    e.chunk(35001, 16 + 16, 4).raw("abcdefghijklABCD");
    e.chunk(40001, 16 + 4, 2).i16(-3).i16(9);
    e.chunk(45001, 20, 1).zeros(4);
    e.chunk(50001, 24, 1).raw("abcd").zeros(4);
    e.chunk(55001, 20, 1, 2.5f).raw("z").zeros(3);
    e.end();
    EXPECT_EQ(read(path("out.goz")), e.data);
}

TEST_F(GoZMeshDataTest, SavedFileMatchesByteLayout)
{
    GoZMeshData d;
    d.text1 = "ab";
    d.value5001 = -2;
    d.vertexCount = 1;
    d.vertices = {1.5f, 2.5f, -3.5f};
    d.faceTag = 20001;
    d.faceCount = 1;
    d.faces = {0, 0, 0, -1};
    d.has55001 = true;
    d.value55001 = 4.0f;
    ASSERT_TRUE(d.save(path("out.goz").c_str()));

    const std::vector<char> b = read(path("out.goz"));
    ASSERT_EQ(b.size(), 164u);
    EXPECT_EQ(std::string(b.data(), 4), "GoZb");
    EXPECT_EQ(std::string(b.data() + 4), "Exported by GoZ SDK");
    EXPECT_EQ(b[31], '\0');
    // Text 1 at 32: {1, 20, 1, 0} "ab" NUL and one byte of padding.
    EXPECT_EQ(i32At(b, 32), 1);
    EXPECT_EQ(i32At(b, 36), 20);
    EXPECT_EQ(i32At(b, 40), 1);
    EXPECT_EQ(f32At(b, 44), 0.0f);
    EXPECT_EQ(std::string(b.data() + 48, 4), std::string("ab\0\0", 4));
    // 5001 at 52.
    EXPECT_EQ(i32At(b, 52), 5001);
    EXPECT_EQ(i32At(b, 56), 20);
    EXPECT_EQ(i32At(b, 60), 1);
    EXPECT_EQ(i32At(b, 68), -2);
    // Vertices at 72.
    EXPECT_EQ(i32At(b, 72), 10001);
    EXPECT_EQ(i32At(b, 76), 28);
    EXPECT_EQ(i32At(b, 80), 1);
    EXPECT_EQ(f32At(b, 88), 1.5f);
    EXPECT_EQ(f32At(b, 96), -3.5f);
    // Faces at 100.
    EXPECT_EQ(i32At(b, 100), 20001);
    EXPECT_EQ(i32At(b, 104), 32);
    EXPECT_EQ(i32At(b, 108), 1);
    EXPECT_EQ(i32At(b, 128), -1);
    // 55001 without text at 132: a bare header that keeps its value.
    EXPECT_EQ(i32At(b, 132), 55001);
    EXPECT_EQ(i32At(b, 136), 16);
    EXPECT_EQ(i32At(b, 140), 1);
    EXPECT_EQ(f32At(b, 144), 4.0f);
    // End chunk at 148.
    for (size_t offset = 148; offset < 164; offset += 4)
        EXPECT_EQ(i32At(b, offset), 0);
}

TEST_F(GoZMeshDataTest, EmptyRecordSavesWithoutFaceChunkInTheMiddle)
{
    GoZMeshData d;
    ASSERT_TRUE(d.save(path("out.goz").c_str()));
    const std::vector<char> b = read(path("out.goz"));
    Bytes expected;
    expected.fileHeader().chunk(5001, 20, 1).i32(0).chunk(10001, 16, 0).end();
    EXPECT_EQ(b, expected.data);

    GoZMeshData back;
    EXPECT_TRUE(back.load(path("out.goz").c_str()));
    EXPECT_EQ(back.faceTag, 0);
}

TEST_F(GoZMeshDataTest, HeaderOnlyFileLoadsAsEmptyRecord)
{
    Bytes b;
    b.fileHeader().end();
    GoZMeshData d;
    d.text1 = "stale";
    d.value55001 = 3.0f;
    ASSERT_TRUE(d.load(write(b.data).c_str()));
    EXPECT_FALSE(d.text1);
    EXPECT_EQ(d.vertexCount, 0);
    EXPECT_TRUE(d.vertices.empty());
    EXPECT_EQ(d.faceTag, 0);
    EXPECT_EQ(d.uvTag, 0);
    EXPECT_FLOAT_EQ(d.value55001, 1.0f);
    EXPECT_FALSE(d.has55001);
}

TEST_F(GoZMeshDataTest, MagicMustMatchAllFourBytesInAnyCase)
{
    const struct
    {
        std::string magic;
        bool loads;
    } cases[] = {
        {"GoZb", true},
        {"gozb", true},
        {"GOZB", true},
        {std::string("\0oZb", 4), false},
        {std::string("Go\0b", 4), false},
        {std::string(4, '\0'), false},
        {"GoZx", false},
        {"ZBru", false},
    };
    for (const auto& c : cases) {
        Bytes b;
        b.fileHeader(c.magic).end();
        GoZMeshData d;
        EXPECT_EQ(d.load(write(b.data).c_str()), c.loads) << c.magic.c_str();
    }
    GoZMeshData d;
    EXPECT_FALSE(d.load(write(std::vector<char>(100, '\0')).c_str())) << "a zero-filled file is not an empty mesh";
    EXPECT_FALSE(d.load(path("missing.goz").c_str()));
}

TEST_F(GoZMeshDataTest, OnlyRegularFilesAreRead)
{
    // A FIFO without a writer would block the open forever.
    const std::string fifo = path("pipe.goz");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    GoZMeshData d;
    EXPECT_FALSE(d.load(fifo.c_str()));
    EXPECT_FALSE(d.load(dir.path().toStdString().c_str()));

    // A link to a valid file is still followed.
    const std::string target = write(canonicalFile().data);
    ASSERT_EQ(::symlink(target.c_str(), path("link.goz").c_str()), 0);
    EXPECT_TRUE(d.load(path("link.goz").c_str()));
}

TEST_F(GoZMeshDataTest, EveryTruncationFails)
{
    const std::vector<char> full = canonicalFile().data;
    for (size_t length = 0; length < full.size(); ++length) {
        GoZMeshData d;
        const std::vector<char> cut(full.begin(), full.begin() + length);
        EXPECT_FALSE(d.load(write(cut).c_str())) << "length " << length;
    }
}

TEST_F(GoZMeshDataTest, TruncatedFileKeepsChunksReadInFull)
{
    Bytes b;
    b.fileHeader().chunk(5001, 20, 1).i32(7).chunk(10001, 16 + 12, 1).f32(1).f32(2).f32(3);
    b.chunk(20001, 16 + 16, 1).i32(0); // cut inside the face data
    GoZMeshData d;
    EXPECT_FALSE(d.load(write(b.data).c_str()));
    EXPECT_EQ(d.value5001, 7);
    EXPECT_EQ(d.vertices, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(d.faceTag, 0);
    EXPECT_TRUE(d.faces.empty());
}

TEST_F(GoZMeshDataTest, DamagedFilesFail)
{
    const auto oneVertex = [](Bytes& b) { b.chunk(10001, 16 + 12, 1).f32(0).f32(0).f32(0); };
    const auto quad = [](Bytes& b, int a, int c) { b.chunk(20001, 32, 1).i32(a).i32(0).i32(c).i32(-1); };
    const struct
    {
        const char* name;
        std::function<void(Bytes&)> body;
    } cases[] = {
        {"huge vertex count", [](Bytes& b) { b.chunk(10001, 16 + 12, INT32_MAX).zeros(12); }},
        {"huge face count", [](Bytes& b) { b.chunk(20001, 16, 0x7ffffff0).zeros(64); }},
        {"huge uv count", [](Bytes& b) { b.chunk(25001, 16, 0x40000000).zeros(64); }},
        {"negative vertex count", [](Bytes& b) { b.chunk(10001, 16, -1); }},
        {"negative count of an unknown tag", [](Bytes& b) { b.chunk(123, 16, -4); }},
        {"size 0 array chunk", [](Bytes& b) { b.chunk(10001, 0, 0); }},
        {"size 0 unknown chunk", [](Bytes& b) { b.chunk(123, 0, 0); }},
        {"size 0 text chunk", [](Bytes& b) { b.chunk(1, 0, 1); }},
        {"size below header", [](Bytes& b) { b.chunk(30001, 8, 0).zeros(8); }},
        {"negative size", [](Bytes& b) { b.chunk(123, -16, 0); }},
        {"size beyond the file", [](Bytes& b) { b.chunk(123, 0x7fffffff, 0).zeros(8); }},
        {"text size beyond the file", [](Bytes& b) { b.chunk(2, 0x7fffffff, 1).raw("ab").zeros(2); }},
        {"text without NUL", [](Bytes& b) { b.chunk(45001, 20, 1).raw("abcd"); }},
        {"5001 without its 4 bytes", [](Bytes& b) { b.chunk(5001, 16, 1); }},
        {"face index beyond vertices",
         [&](Bytes& b) {
             oneVertex(b);
             quad(b, 0, 1);
         }},
        {"faces without vertices", [&](Bytes& b) { quad(b, 0, 0); }},
        {"30002 count differs from vertices",
         [&](Bytes& b) {
             oneVertex(b);
             b.chunk(30002, 16 + 4, 2).u16(1).u16(2);
         }},
        {"35001 count differs from vertices", [&](Bytes& b) { b.chunk(35001, 16 + 4, 1).zeros(4); }},
        {"polygroup count differs from faces",
         [&](Bytes& b) {
             oneVertex(b);
             quad(b, 0, 0);
             b.chunk(40001, 16 + 4, 2).zeros(4);
         }},
        {"uv count differs from faces",
         [&](Bytes& b) {
             oneVertex(b);
             quad(b, 0, 0);
             b.chunk(25001, 16 + 64, 2).zeros(64);
         }},
        {"triple faces with index beyond vertices",
         [&](Bytes& b) {
             oneVertex(b);
             b.chunk(20003, 28, 1).i32(0).i32(0).i32(5);
         }},
    };
    for (const auto& c : cases) {
        Bytes b;
        b.fileHeader();
        c.body(b);
        b.end();
        GoZMeshData d;
        EXPECT_FALSE(d.load(write(b.data).c_str())) << c.name;
    }
}

TEST_F(GoZMeshDataTest, SkippedChunksMoveBySizeWhateverTheirCount)
{
    // Counts far beyond the file: only a kept chunk's count says how much data follows.
    Bytes b;
    b.fileHeader().chunk(10002, 16, INT32_MAX).chunk(30001, 16 + 2, 0x40000000).raw("xy");
    b.chunk(10001, 16 + 12, 1).f32(1).f32(2).f32(3).end();
    GoZMeshData d;
    ASSERT_TRUE(d.load(write(b.data).c_str()));
    EXPECT_EQ(d.vertices, (std::vector<float>{1, 2, 3}));
}

TEST_F(GoZMeshDataTest, ChunksBeyondTwoGibibytesAreRefusedWithoutReadingThem)
{
    // A sparse file of 2 GiB + 64 bytes whose vertex chunk would end 12 bytes past
    // offset 2^31 - 1: positions of the format are 32-bit, so the load fails at once.
    const int64_t vertexCount = ((int64_t(1) << 31) - 48 + 12) / 12;
    Bytes b;
    b.fileHeader().chunk(10001, 16, int32_t(vertexCount));
    const std::string p = write(b.data, "sparse.goz");
    ASSERT_EQ(::truncate(p.c_str(), (off_t(1) << 31) + 64), 0);
    GoZMeshData d;
    EXPECT_FALSE(d.load(p.c_str()));
    EXPECT_TRUE(d.vertices.empty());

    // A file that large is not refused as such: a small chunk in it loads, and the
    // zeros behind it read as the end chunk.
    Bytes inside;
    inside.fileHeader().chunk(10001, 16, 1).f32(1).f32(2).f32(3);
    const std::string q = write(inside.data, "sparse-inside.goz");
    ASSERT_EQ(::truncate(q.c_str(), (off_t(1) << 31) + 64), 0);
    EXPECT_TRUE(d.load(q.c_str()));
}

TEST_F(GoZMeshDataTest, CountZeroChunksStoreNothingButKeepTheirTags)
{
    Bytes b;
    b.fileHeader().chunk(10001, 16, 0).chunk(20002, 16, 0).chunk(25002, 16, 0).chunk(30002, 16, 0).end();
    GoZMeshData d;
    ASSERT_TRUE(d.load(write(b.data).c_str()));
    EXPECT_EQ(d.vertexCount, 0);
    EXPECT_EQ(d.faceTag, 20002);
    EXPECT_EQ(d.faceCount, 0);
    EXPECT_EQ(d.uvTag, 25002);
    EXPECT_TRUE(d.uvs.empty());
    EXPECT_TRUE(d.values30002.empty());
}

TEST_F(GoZMeshDataTest, TextChunkOfSize16LeavesTextAbsentBut55001KeepsItsValue)
{
    Bytes b;
    b.fileHeader().chunk(1, 16, 1).chunk(55001, 16, 1, 0.25f).end();
    GoZMeshData d;
    ASSERT_TRUE(d.load(write(b.data).c_str()));
    EXPECT_FALSE(d.text1);
    EXPECT_FALSE(d.text55001);
    EXPECT_FLOAT_EQ(d.value55001, 0.25f);
    ASSERT_TRUE(d.save(path("out.goz").c_str()));
    GoZMeshData back;
    ASSERT_TRUE(back.load(path("out.goz").c_str()));
    EXPECT_TRUE(back.has55001);
    EXPECT_FLOAT_EQ(back.value55001, 0.25f);
}

TEST_F(GoZMeshDataTest, TextLengthsArePaddedToMultiplesOfFour)
{
    const struct
    {
        std::string text;
        int32_t size;
    } cases[] = {{"", 20}, {"abc", 20}, {"abcd", 24}, {"abcdefg", 24}};
    for (const auto& c : cases) {
        GoZMeshData d;
        d.text2 = c.text;
        ASSERT_TRUE(d.save(path("out.goz").c_str()));
        const std::vector<char> b = read(path("out.goz"));
        EXPECT_EQ(i32At(b, 32), 2);
        EXPECT_EQ(i32At(b, 36), c.size) << c.text;
        EXPECT_EQ(i32At(b, 32 + c.size), 5001) << "next chunk right behind the padding";
        EXPECT_EQ(std::string(b.data() + 48, size_t(c.size - 16)),
                  c.text + std::string(size_t(c.size - 16) - c.text.size(), '\0'));
    }
}

TEST_F(GoZMeshDataTest, FailedSaveLeavesTargetUntouched)
{
    const std::vector<char> original = canonicalFile().data;
    const std::string target = write(original, "target.goz");

    GoZMeshData inconsistent;
    inconsistent.vertexCount = 2;
    inconsistent.vertices = {1, 2, 3}; // one vertex short
    EXPECT_FALSE(inconsistent.save(target.c_str()));
    EXPECT_EQ(read(target), original);

    GoZMeshData badIndex;
    badIndex.vertexCount = 1;
    badIndex.vertices = {1, 2, 3};
    badIndex.faceTag = 20001;
    badIndex.faceCount = 1;
    badIndex.faces = {0, 1, 0, -1};
    EXPECT_FALSE(badIndex.save(target.c_str()));
    EXPECT_EQ(read(target), original);

    // A kept chunk that is not one whole chunk would break every chunk behind it.
    const auto chunkBytes = [](int32_t tag, int32_t size, int dataBytes) {
        Bytes b;
        b.chunk(tag, size, 0).zeros(dataBytes);
        return b.data;
    };
    const std::vector<char> notWhole[] = {chunkBytes(123, 24, 4), chunkBytes(123, 16, 4), chunkBytes(0, 16, 0),
                                          std::vector<char>(8, '\1')};
    for (const std::vector<char>& bytes : notWhole) {
        GoZMeshData carrying;
        carrying.carriedChunks.push_back({10001, bytes});
        EXPECT_FALSE(carrying.save(target.c_str()));
        EXPECT_EQ(read(target), original);
    }

    // The rename cannot replace a folder: the write succeeds, the swap fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.goz"));
    GoZMeshData fine;
    EXPECT_FALSE(fine.save(path("folder.goz").c_str()));
    EXPECT_FALSE(fine.save(path("missing/out.goz").c_str()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target.goz"})
        << "no temporary file left behind";
}

TEST_F(GoZMeshDataTest, SaveWritesThroughALinkAndKeepsPermissions)
{
    const std::string real = write(canonicalFile().data, "real.goz");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = path("link.goz");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

    GoZMeshData d;
    ASSERT_TRUE(d.load(link.c_str()));
    d.vertices[0] = 42.0f;
    ASSERT_TRUE(d.save(link.c_str()));

    struct stat linkStatus;
    ASSERT_EQ(::lstat(link.c_str(), &linkStatus), 0);
    EXPECT_TRUE(S_ISLNK(linkStatus.st_mode)) << "the link is not replaced by a file";
    const std::vector<char> written = read(real);
    ASSERT_GE(written.size(), 32u + 16u + 4u * 24u);
    // The vertex chunk starts behind the texts (24 and 20 bytes) and the 5001 chunk (20).
    EXPECT_EQ(i32At(written, 32 + 24 + 20 + 20), 10001);
    EXPECT_EQ(f32At(written, 32 + 24 + 20 + 20 + 16), 42.0f);
    struct stat realStatus;
    ASSERT_EQ(::stat(real.c_str(), &realStatus), 0);
    EXPECT_EQ(realStatus.st_mode & 0777, 0640u);
}

TEST_F(GoZMeshDataTest, SaveKilledMidwayLeavesTargetAndNoVisibleFile)
{
    const std::vector<char> original = canonicalFile().data;
    const std::string target = write(original, "target.goz");
    GoZMeshData big;
    big.vertexCount = 100000;
    big.vertices.assign(3 * size_t(big.vertexCount), 1.0f);

    // The child is killed by the file-size limit in the middle of writing the vertices.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        const rlimit smallFiles{65536, 65536};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &smallFiles);
        big.save(target.c_str());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(read(target), original);
    // The exchange folder's cleaning looks at visible entries only: a leftover of the
    // interrupted save must not make the folder look as if it held foreign files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"target.goz"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "the partial file is hidden";
}

TEST_F(GoZMeshDataTest, SaveReplacesExistingFileWithNewPositions)
{
    const std::string target = write(canonicalFile().data, "target.goz");
    GoZMeshData d;
    ASSERT_TRUE(d.load(target.c_str()));
    d.vertices = {9, 9, 9, 8, 8, 8, 7, 7, 7};
    ASSERT_TRUE(d.save(target.c_str()));
    GoZMeshData back;
    ASSERT_TRUE(back.load(target.c_str()));
    EXPECT_EQ(back.vertices, d.vertices);
    EXPECT_EQ(back.faces, d.faces);
    EXPECT_EQ(back.text55001, d.text55001);
}

// Floats compared by their bits: a NaN read from a damaged file must come back as it was.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Field by field, so a failure names what differs.
void expectSameContent(const GoZMeshData& a, const GoZMeshData& b)
{
    EXPECT_EQ(a.text1, b.text1);
    EXPECT_EQ(a.text2, b.text2);
    EXPECT_EQ(a.value5001, b.value5001);
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    EXPECT_TRUE(sameBits(a.vertices, b.vertices));
    EXPECT_EQ(a.faceTag, b.faceTag);
    EXPECT_EQ(a.faceCount, b.faceCount);
    EXPECT_EQ(a.faces, b.faces);
    // A texture-coordinate chunk of count 0 stores nothing and so is not written back.
    if (!a.uvs.empty()) {
        EXPECT_EQ(a.uvTag, b.uvTag);
    }
    EXPECT_TRUE(sameBits(a.uvs, b.uvs));
    EXPECT_EQ(a.values30002, b.values30002);
    EXPECT_EQ(a.data35001, b.data35001);
    EXPECT_EQ(a.polygroups, b.polygroups);
    EXPECT_EQ(a.text45001, b.text45001);
    EXPECT_EQ(a.text50001, b.text50001);
    EXPECT_EQ(a.text55001, b.text55001);
    EXPECT_EQ(a.has55001, b.has55001);
    if (a.has55001) {
        EXPECT_TRUE(sameBits({a.value55001}, {b.value55001}));
    }
    // Kept chunks return as they were; their order follows the interpreted chunks, which
    // the save may reorder.
    const auto keptChunks = [](const GoZMeshData& d) {
        std::vector<std::vector<char>> chunks;
        for (const GoZCarriedChunk& chunk : d.carriedChunks)
            chunks.push_back(chunk.bytes);
        std::sort(chunks.begin(), chunks.end());
        return chunks;
    };
    EXPECT_EQ(keptChunks(a), keptChunks(b));
}

TEST_F(GoZMeshDataTest, DamagedCopiesNeverEscapeAndSavedFilesLoadBack)
{
    // Chunk header fields of the canonical file: tag, size and count of each chunk.
    const std::vector<char> original = canonicalFile(hostExtras).data;
    std::vector<size_t> headerFields;
    for (size_t at = 32; at + 16 <= original.size();) {
        headerFields.insert(headerFields.end(), {at, at + 4, at + 8});
        const int32_t size = i32At(original, at + 4);
        if (size == 0)
            break;
        at += size_t(size);
    }
    const int32_t interesting[] = {0,    1,     2,     3,       -1,        -16,       15,         16, 17,
                                   20,   24,    1000,  0x10000, INT32_MAX, INT32_MIN, 0x7ffffff0, 1,  2,
                                   5001, 10001, 20003, 25002,   30002,     40001,     55001};
    std::mt19937 random(20261216);
    const auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };

    int loaded = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::vector<char> bytes = original;
        const int changes = 1 + int(pick(3));
        for (int k = 0; k < changes && !bytes.empty(); ++k) {
            switch (pick(5)) {
            case 0: // one byte anywhere
                bytes[pick(bytes.size())] = char(pick(256));
                break;
            case 1: { // a header field set to a value that tests a bound
                const size_t at = headerFields[pick(headerFields.size())];
                if (at + 4 <= bytes.size())
                    std::memcpy(bytes.data() + at, &interesting[pick(std::size(interesting))], 4);
                break;
            }
            case 2: // a header field nudged
                if (const size_t at = headerFields[pick(headerFields.size())]; at + 4 <= bytes.size()) {
                    const int32_t v = i32At(bytes, at) + int32_t(pick(9)) - 4;
                    std::memcpy(bytes.data() + at, &v, 4);
                }
                break;
            case 3: // cut
                bytes.resize(pick(bytes.size()));
                break;
            default: { // a range removed, shifting every chunk behind it
                const size_t from = pick(bytes.size());
                bytes.erase(bytes.begin() + long(from),
                            bytes.begin() + long(std::min(bytes.size(), from + 1 + pick(8))));
                break;
            }
            }
        }
        GoZMeshData d;
        if (!d.load(write(bytes).c_str()))
            continue;
        ++loaded;
        ASSERT_TRUE(d.save(path("out.goz").c_str())) << "iteration " << iteration;
        GoZMeshData back;
        ASSERT_TRUE(back.load(path("out.goz").c_str())) << "iteration " << iteration;
        expectSameContent(d, back);
        if (HasFailure())
            FAIL() << "iteration " << iteration;
    }
    // Enough damaged copies stay loadable for the round trip to be exercised.
    EXPECT_GT(loaded, 100);
}

} // namespace
