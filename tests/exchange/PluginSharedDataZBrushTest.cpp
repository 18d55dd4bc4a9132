/*
 * Checks how a pair of GoZ files on disk becomes a scene, and how a result goes back into the base
 * file. The GoZ bytes are built in memory, written to a temporary folder as Body and Scan, and
 * read from there when the scene is constructed, so the files must be in place first. Two
 * geometries of the base run through the tests: geometry(0), which a repair may renumber, and
 * resultGeometry(), which keeps the file's numbering so that a save fits the host's vertices. The
 * later tests set new positions, save, and compare the file chunk by chunk or byte by byte.
 */
#include "exchange/PluginSharedDataZBrush.h"

#include "mesh/GoZMeshData.h"
#include "tests/support/GoZFileBytes.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <sys/stat.h>

using namespace testbytes;
using VelmPlugin::PluginSharedDataZBrush;

namespace {

// Vertices 0 to 2 form the row y = 0, vertices 3 to 5 the row y = 1, and vertex 6 is the tip above
// the edge between 3 and 4. The faces in bodyFile() index into this order, so reordering the
// points changes the mesh.
const QVector<QVector3D> kBodyVertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0},   {0, 1, 0},
                                          {1, 1, 0}, {2, 1, 0}, {0.5f, 2, 0}};

// Gives x, y, z per point in list order. The same layout feeds the vertex chunk and the expected
// bytes after a write-back.
QVector<float> flatten(const QVector<QVector3D>& points)
{
    QVector<float> out;
    for (const QVector3D& p : points)
        out << p.x() << p.y() << p.z();
    return out;
}

// The cast to unsigned keeps the bit pattern, so a negative value would be stored as its two's
// complement: -1 becomes the bytes ff ff.
QByteArray int16Bytes(std::initializer_list<std::int16_t> values)
{
    QByteArray data;
    for (std::int16_t v : values)
        appendUInt16(data, std::uint16_t(v));
    return data;
}

// Two quads and a triangle stored as a quad with an absent corner; vertex 2 is masked
// (59999), vertex 6 sits exactly at the limit (60000). Every chunk the record keeps is
// present, in the order the writer uses, so a write-back can be compared chunk by chunk.
QByteArray bodyFile()
{
    // Three faces with four corner slots of two values each need 24 floats. Each value is 0.25
    // times its place in the list, so a wrongly picked corner shows as a wrong number.
    QVector<float> uvs;
    for (int i = 0; i < 24; ++i)
        uvs << 0.25f * float(i);
    // The entries all differ, so a lost or reordered one would show when the chunk is compared
    // after a write-back.
    QByteArray data35001;
    for (int i = 0; i < 7; ++i)
        appendInt32(data35001, 0x01020300 + i);
    GoZFileBytes file;
    file.text(1, "Body")
        .int32s(5001, 1, {7})
        .floats(10001, 7, flatten(kBodyVertices))
        .int32s(20001, 3, {0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 6, -1})
        .floats(25001, 3, uvs)
        .uint16s(30002, {65535, 65535, 59999, 65535, 65535, 65535, 60000})
        .chunk(35001, 7, data35001)
        .chunk(40001, 3, int16Bytes({5, 7, 5}))
        .text(45001, "abc")
        .text(50001, "Tool")
        .text(55001, "xyz", 2.5f)
        .end();
    return file.bytes();
}

// Two triangles in the three-index layout, without mask, polygroups or coordinates.
QByteArray scanFile()
{
    GoZFileBytes file;
    file.floats(10001, 4, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}).int32s(20003, 2, {0, 1, 2, 0, 2, 3}).end();
    return file.bytes();
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder of its
// own.
class PluginSharedDataZBrushTest : public ::testing::Test
{
protected:
    QString stem(const char* name) const { return m_dir.path() + "/" + name; }

    // A failed ASSERT returns from this helper and not from the calling test, which is marked as
    // failed but runs on.
    void writeHostFiles(const QByteArray& body, const QByteArray& scan)
    {
        ASSERT_TRUE(writeFile(stem("Body") + ".GoZ", body));
        ASSERT_TRUE(writeFile(stem("Scan") + ".GoZ", scan));
    }

    // Reads the files afresh on each call, so a test can change them and load again. The flags ask
    // for textures, base first and scan second; by default neither is wanted, which is why mesh
    // tests need no texture files.
    std::unique_ptr<PluginSharedDataZBrush> load(QVector<bool> flags = {false, false})
    {
        return std::make_unique<PluginSharedDataZBrush>(stem("Body"), stem("Scan"), flags);
    }

    // Deletes the folder with everything in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(PluginSharedDataZBrushTest, BothMeshesComeFromTheHostFiles)
{
    writeHostFiles(bodyFile(), scanFile());
    const auto scene = load();
    ASSERT_EQ(scene->meshErrorCode(), 0);
    EXPECT_EQ(scene->textureErrorCode(), 0);
    EXPECT_TRUE(scene->isBasemeshManifold());

    const GeometryStack2::GeomStackTriangulated* body = scene->geometry(0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->vertices, kBodyVertices);
    EXPECT_EQ(body->polygonSizes, (QVector<int>{4, 4, 3}));
    EXPECT_EQ(body->polygonStarts, (QVector<int>{0, 4, 8, 11}));
    // The twelve stored slots become eleven corners because the -1 is dropped, which is also why
    // the starts end at 11.
    EXPECT_EQ(body->polygonVertexIndices, (QVector<int>{0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 6}));
    // A quad counts as two triangles and a triangle as one: 2 + 2 + 1 = 5.
    EXPECT_EQ(body->triangleCount(), 5);
    // Corner slot c of face f has u at 8f + 2c: face 2 keeps slots 0..2.
    ASSERT_EQ(body->texCoords.size(), 11);
    EXPECT_EQ(body->texCoords[8], QVector2D(0.25f * 16, 0.25f * 17));
    // Entry 10 is the last corner of face 2: slot 2 has its u at 8 * 2 + 2 * 2 = 20 and its v at
    // 21.
    EXPECT_EQ(body->texCoords[10], QVector2D(0.25f * 20, 0.25f * 21));
    // The indices are one lower than the stored values 5, 7, 5, and the names are the indices as
    // text, listed once each.
    EXPECT_EQ(body->polygroupIndices, (QVector<int>{4, 6, 4}));
    EXPECT_EQ(body->polygroupNames, (QVector<QString>{"4", "6"}));
    // One masked corner is enough to flag a face, and the limit itself does not count as masked.
    // Face 1 uses vertex 2 with 59999 and is flagged; face 2 uses vertex 6 with 60000 and is not.
    EXPECT_EQ(scene->flaggedPolygons(0), (QVector<bool>{false, true, false}));
    EXPECT_EQ(scene->vertexValues(0).at(2), 59999.0f);
    EXPECT_EQ(body->normals.size(), 7);

    const GeometryStack2::GeomStackTriangulated* scan = scene->geometry(1);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->polygonSizes, (QVector<int>{3, 3}));
    EXPECT_EQ(scan->polygonVertexIndices, (QVector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(scene->flaggedPolygons(1), QVector<bool>(2, false));
    // Without polygroups in the file each face gets -1 instead of an empty list, so the list still
    // has one entry per face.
    EXPECT_EQ(scan->polygroupIndices, QVector<int>(2, -1));
    EXPECT_TRUE(scan->texCoords.isEmpty());

    ASSERT_NE(scene->resultGeometry(), nullptr);
    EXPECT_EQ(scene->resultGeometry()->vertices, body->vertices);
    EXPECT_EQ(scene->resultGeometry()->polygonVertexIndices, body->polygonVertexIndices);
    // Before any result is set, the finish positions are the loaded ones and the transform is the
    // identity.
    EXPECT_EQ(scene->finishVertices(), kBodyVertices);
    EXPECT_TRUE(scene->transform().isIdentity());
    EXPECT_TRUE(scene->singularVertices().isEmpty());
    EXPECT_EQ(scene->invalidPolygonCount(), 0);
}

// The mesh code is a sum of bits, 1 for the base and 2 for the scan, so both can be reported
// together as 3. A mesh that failed has no geometry, while the other one is still available.
TEST_F(PluginSharedDataZBrushTest, UnreadableMeshesSetTheirErrorBits)
{
    QByteArray truncated = bodyFile();
    truncated.chop(40);
    // One quad has four corners, but its coordinate chunk holds three pairs. The base is expected
    // to be refused as a whole, not loaded without coordinates.
    GoZFileBytes quadsWithTriangleCoordinates;
    quadsWithTriangleCoordinates.floats(10001, 4, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})
        .int32s(20001, 1, {0, 1, 2, 3})
        .floats(25002, 1, {0, 0, 1, 0, 1, 1})
        .end();
    const struct
    {
        const char* label;
        QByteArray body; // empty: no file
        QByteArray scan;
        int code;
    } cases[] = {
        {"base missing", {}, scanFile(), 1},
        {"scan missing", bodyFile(), {}, 2},
        {"both missing", {}, {}, 3},
        {"base cut short", truncated, scanFile(), 1},
        {"scan not a GoZ file", bodyFile(), "not a mesh at all, just some text", 2},
        {"four corners, three coordinates", quadsWithTriangleCoordinates.bytes(), scanFile(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Files left by the previous case would otherwise stand in for those this case wants
        // missing.
        QFile::remove(stem("Body") + ".GoZ");
        QFile::remove(stem("Scan") + ".GoZ");
        if (!c.body.isEmpty()) {
            ASSERT_TRUE(writeFile(stem("Body") + ".GoZ", c.body));
        }
        if (!c.scan.isEmpty()) {
            ASSERT_TRUE(writeFile(stem("Scan") + ".GoZ", c.scan));
        }
        const auto scene = load();
        EXPECT_EQ(scene->meshErrorCode(), c.code);
        EXPECT_EQ(scene->geometry(0) == nullptr, (c.code & 1) != 0);
        EXPECT_EQ(scene->geometry(1) == nullptr, (c.code & 2) != 0);
        if (c.code & 1) {
            EXPECT_EQ(scene->resultGeometry(), nullptr);
            // Without a loaded base there is no numbering to write in, so a save must fail.
            EXPECT_FALSE(scene->saveResult(stem("Out") + ".GoZ"));
        }
    }
}

// ---- textures

QImage testImage(QRgb color)
{
    // The odd pixel sits in the last column of the last row, so an image mirrored in either
    // direction would put it elsewhere.
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(color);
    image.setPixel(3, 1, qRgb(1, 2, 3));
    return image;
}

// The texture code names one failure and is no sum of bits: 1 and 2 mean the base is missing or
// unreadable, 3 and 4 the same for the scan. When both fail the base wins, so a missing base and a
// broken scan give 1.
TEST_F(PluginSharedDataZBrushTest, TexturesLoadForSetFlagsOnly)
{
    writeHostFiles(bodyFile(), scanFile());
    const QString bodyTexture = stem("Body") + "_TXTR.tif";
    const QString scanTexture = stem("Scan") + "_TXTR.tif";
    enum Content
    {
        None,
        Image,
        Garbage
    };
    const struct
    {
        const char* label;
        bool bodyFlag, scanFlag;
        Content body, scan;
        int code;
    } cases[] = {
        {"both loaded", true, true, Image, Image, 0},
        {"flags clear", false, false, Image, Image, 0},
        {"base missing", true, true, None, Image, 1},
        {"base unreadable", true, false, Garbage, Image, 2},
        {"scan missing", false, true, Image, None, 3},
        {"scan unreadable", true, true, Image, Garbage, 4},
        {"both fail: base reported", true, true, None, Garbage, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (auto [path, content, color] : {std::make_tuple(bodyTexture, c.body, qRgb(200, 10, 20)),
                                            std::make_tuple(scanTexture, c.scan, qRgb(5, 250, 90))}) {
            QFile::remove(path);
            if (content == Image) {
                ASSERT_TRUE(testImage(color).save(path, "TIFF"));
            }
            if (content == Garbage) {
                // The length is given because the text contains a zero byte; without it the array
                // would end after the first three characters. The four leading bytes are a TIFF
                // signature, so the content looks like a TIFF and fails only further in.
                ASSERT_TRUE(writeFile(path, QByteArray("II*\0 broken", 11)));
            }
        }
        const auto scene = load({c.bodyFlag, c.scanFlag});
        EXPECT_EQ(scene->textureErrorCode(), c.code);
        // Each texture depends on its own flag and file alone. With the base missing and both
        // flags set, the code is 1 but the scan texture is still there.
        EXPECT_EQ(!scene->basemeshTexture().isNull(), c.bodyFlag && c.body == Image);
        EXPECT_EQ(!scene->scanTexture().isNull(), c.scanFlag && c.scan == Image);
        if (!scene->scanTexture().isNull()) {
            EXPECT_EQ(scene->scanTexture().size(), QSize(4, 2));
            EXPECT_EQ(scene->scanTexture().pixel(0, 0), qRgb(5, 250, 90));
            EXPECT_EQ(scene->scanTexture().pixel(3, 1), qRgb(1, 2, 3));
        }
    }
}

TEST_F(PluginSharedDataZBrushTest, TextureThatIsNoFileIsUnreadableWithoutBlocking)
{
    writeHostFiles(bodyFile(), scanFile());
    // A FIFO without a writer would block the image reader forever; a folder reads nothing.
    ASSERT_EQ(::mkfifo((stem("Body") + "_TXTR.tif").toUtf8().constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Scan_TXTR.tif"));
    // Only one flag is set per load, because a base failure would hide the code of the scan.
    EXPECT_EQ(load({true, false})->textureErrorCode(), 2);
    EXPECT_EQ(load({false, true})->textureErrorCode(), 4);
}

// ---- topology repair

TEST_F(PluginSharedDataZBrushTest, RepairedBasemeshKeepsFlagsAligned)
{
    // Face 1 repeats vertex 8 and is removed; vertex 9 is used by nothing; face 3 is masked
    // through vertex 6.
    QVector<QVector3D> vertices = kBodyVertices;
    // These become vertices 7, 8 and 9, behind the seven of the body.
    vertices << QVector3D(5, 5, 0) << QVector3D(6, 5, 0) << QVector3D(9, 9, 9);
    GoZFileBytes body;
    body.floats(10001, 10, flatten(vertices))
        .int32s(20001, 4, {0, 1, 4, 3, 7, 8, 8, -1, 1, 2, 5, 4, 3, 4, 6, -1})
        .uint16s(30002, {65535, 65535, 65535, 65535, 65535, 65535, 100, 65535, 65535, 65535})
        .chunk(40001, 4, int16Bytes({1, 2, 3, 4}))
        .end();
    writeHostFiles(body.bytes(), scanFile());
    const auto scene = load();
    ASSERT_EQ(scene->meshErrorCode(), 0);
    EXPECT_FALSE(scene->isBasemeshManifold());
    EXPECT_EQ(scene->invalidPolygonCount(), 1);
    // Edges are listed as pairs of end points around the removed face 7, 8, 8: 7 to 8, 8 to 8, and
    // 8 back to 7.
    EXPECT_EQ(scene->invalidPolygonEdges(),
              (QVector<QVector3D>{vertices[7], vertices[8], vertices[8], vertices[8], vertices[8], vertices[7]}));
    // Vertices 7 and 8 are not reported here, although the removed face was their only user.
    EXPECT_EQ(scene->isolatedVertices(), QVector<QVector3D>{vertices[9]});

    const GeometryStack2::GeomStackTriangulated* repaired = scene->geometry(0);
    ASSERT_NE(repaired, nullptr);
    ASSERT_EQ(repaired->polygonCount(), 3);
    EXPECT_EQ(scene->flaggedPolygons(0), (QVector<bool>{false, false, true}));
    // The polygroups of faces 0, 2 and 3 remain, each one below its stored 1, 3 and 4. Had the
    // list not been cut along with the faces, the values would be shifted by one.
    EXPECT_EQ(repaired->polygroupIndices, (QVector<int>{0, 2, 3}));
    // The flagged polygon is still the triangle that uses the masked vertex.
    EXPECT_EQ(repaired->polygonSize(2), 3);
    // Compared by position, since the repair may give the vertex another index.
    EXPECT_EQ(repaired->polygonVertex(2, 2), vertices[6]);
    EXPECT_EQ(scene->finishVertices().size(), repaired->vertexCount());

    // The host's numbering stays in the result geometry, so the write-back still fits.
    ASSERT_NE(scene->resultGeometry(), nullptr);
    EXPECT_EQ(scene->resultGeometry()->vertexCount(), 10);
    EXPECT_EQ(scene->resultGeometry()->polygonCount(), 4);
    EXPECT_TRUE(scene->saveResult(stem("Body") + ".GoZ"));
}

TEST_F(PluginSharedDataZBrushTest, SingularVertexIsReportedAndSplit)
{
    // Two triangles meeting only at vertex 0; the second is masked through vertex 4.
    const QVector<QVector3D> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    GoZFileBytes body;
    body.floats(10001, 5, flatten(vertices))
        .int32s(20001, 2, {0, 1, 2, -1, 0, 3, 4, -1})
        .uint16s(30002, {65535, 65535, 65535, 65535, 7})
        .end();
    writeHostFiles(body.bytes(), scanFile());
    const auto scene = load();
    ASSERT_EQ(scene->meshErrorCode(), 0);
    EXPECT_FALSE(scene->isBasemeshManifold());
    EXPECT_EQ(scene->singularVertices(), QVector<QVector3D>{vertices[0]});
    ASSERT_NE(scene->geometry(0), nullptr);
    // Each triangle gets its own copy of vertex 0, which makes 5 + 1 = 6 vertices; the result
    // geometry below stays at the file's 5.
    EXPECT_EQ(scene->geometry(0)->vertexCount(), 6);
    EXPECT_EQ(scene->geometry(0)->polygonCount(), 2);
    EXPECT_EQ(scene->flaggedPolygons(0), (QVector<bool>{false, true}));
    EXPECT_EQ(scene->resultGeometry()->vertexCount(), 5);
}

// ---- result write-back

TEST_F(PluginSharedDataZBrushTest, WriteBackChangesOnlyTheVertexChunk)
{
    writeHostFiles(bodyFile(), scanFile());
    const auto scene = load();
    ASSERT_EQ(scene->meshErrorCode(), 0);
    QVector<QVector3D> moved;
    for (const QVector3D& p : kBodyVertices)
        moved.append(p + QVector3D(1.5f, -2.0f, 0.25f));
    scene->setOriginalVertices(moved);
    const QString path = stem("Body") + ".GoZ";
    ASSERT_TRUE(scene->saveResult(path));

    const QMap<std::int32_t, QByteArray> before = goZChunks(bodyFile());
    const QMap<std::int32_t, QByteArray> after = goZChunks(readFile(path));
    // The keys of a QMap come sorted, so this compares which tags exist and not their order in the
    // file.
    EXPECT_EQ(after.keys(), before.keys());
    for (std::int32_t tag : before.keys()) {
        SCOPED_TRACE(tag);
        if (tag != 10001) {
            EXPECT_EQ(after.value(tag), before.value(tag));
        }
    }
    // The first 16 bytes of the chunk are its header and must survive; the new positions follow as
    // three floats per vertex, 7 * 12 = 84 bytes.
    QByteArray expectedVertices = before.value(10001).left(16);
    for (float v : flatten(moved))
        appendFloat(expectedVertices, v);
    EXPECT_EQ(after.value(10001), expectedVertices);
}

TEST_F(PluginSharedDataZBrushTest, RefusedResultsLeaveTheHostFileAsItWas)
{
    writeHostFiles(bodyFile(), scanFile());
    const QString path = stem("Body") + ".GoZ";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* label;
        QVector<QVector3D> positions;
    } cases[] = {
        {"one vertex short", kBodyVertices.mid(0, 6)},
        {"one vertex more", kBodyVertices + QVector<QVector3D>{{1, 1, 1}}},
        {"no vertices", {}},
        {"not a number", QVector<QVector3D>(7, QVector3D(0, nan, 0))},
        {"infinite", QVector<QVector3D>(7, QVector3D(inf, 0, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto scene = load();
        scene->setOriginalVertices(c.positions);
        EXPECT_FALSE(scene->saveResult(path));
        EXPECT_EQ(readFile(path), bodyFile());
    }
    const auto scene = load();
    // The folder named missing does not exist, so the target cannot be created even though the
    // result itself is fine.
    EXPECT_FALSE(scene->saveResult(stem("missing/Body") + ".GoZ"));
    // A good result still saves after a refusal.
    scene->setOriginalVertices(kBodyVertices.mid(0, 6));
    EXPECT_FALSE(scene->saveResult(path));
    scene->setOriginalVertices(kBodyVertices);
    EXPECT_TRUE(scene->saveResult(path));
    EXPECT_EQ(goZChunks(readFile(path)), goZChunks(bodyFile()));
}

TEST_F(PluginSharedDataZBrushTest, DamagedBaseFilesGiveAnErrorOrAConsistentSceneThatSavesBack)
{
    const QString path = stem("Body") + ".GoZ";
    const QByteArray original = bodyFile();
    // The fixed seed repeats the same damage on every run with one standard library. Another
    // library may map the generator's numbers differently and damage other bytes.
    std::mt19937 random(11);
    // Returns a number from 0 to n - 1, so n must be at least 1.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    int loaded = 0;
    for (int iteration = 0; iteration < 600; ++iteration) {
        SCOPED_TRACE(iteration);
        // A few bytes set at random behind the file header: counts, sizes, indices, values.
        QByteArray damaged = original;
        // Changes one to three bytes; the first 32 bytes are left alone, so the header stays
        // valid.
        for (int k = 1 + pick(3); k > 0; --k)
            damaged[32 + pick(damaged.size() - 32)] = char(pick(256));
        writeHostFiles(damaged, scanFile());
        const auto scene = load();
        const GeometryStack2::GeomStackTriangulated* base = scene->geometry(0);
        if (scene->meshErrorCode() != 0) {
            // The scan is intact in every round, so the base bit is the only one that may be set.
            EXPECT_EQ(scene->meshErrorCode(), 1);
            EXPECT_EQ(base, nullptr);
            EXPECT_FALSE(scene->saveResult(path));
            ASSERT_EQ(readFile(path), damaged) << "a refused file is left as the host wrote it";
            continue;
        }
        ++loaded;
        ASSERT_NE(base, nullptr);
        ASSERT_NE(scene->resultGeometry(), nullptr);
        EXPECT_EQ(scene->flaggedPolygons(0).size(), base->polygonCount());
        EXPECT_EQ(scene->finishVertices().size(), base->vertexCount());
        // A damaged index must not get through the load, as later code would use it to read
        // outside the vertex list.
        for (int index : base->polygonVertexIndices)
            ASSERT_TRUE(index >= 0 && index < base->vertexCount());
        ASSERT_TRUE(scene->saveResult(path));
        GoZMeshData back;
        ASSERT_TRUE(back.load(path.toUtf8().constData()));
        // The file must hold the count of the result geometry; geometry(0) may differ from it
        // after a repair.
        EXPECT_EQ(back.vertexCount, scene->resultGeometry()->vertexCount());
    }
    // Guards against a loader that refuses nearly everything, which would leave the checks on
    // loaded scenes almost unused.
    EXPECT_GT(loaded, 50);
}

} // namespace
