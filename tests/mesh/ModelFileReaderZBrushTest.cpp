/*
 * Writes small records into a temporary folder, reads them through ModelFileReaderZBrush and
 * checks the geometry, vertex values and face flags it derives. Tests start from one common record
 * and change single fields of it where a case needs that. The reader keeps its record beside the
 * geometry: write puts the geometry's current positions into that record and saves it, which needs
 * an earlier successful read and an unchanged vertex count. A failed read leaves the former
 * geometry, lists and record in place.
 */
#include "mesh/ModelFileReaderZBrush.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using VelmPlugin::ModelFileReader;
using VelmPlugin::ModelFileReaderZBrush;

namespace {

class ModelFileReaderZBrushTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return QDir(dir.path()).filePath(name); }

    // Six vertices; masks below 65000 on vertex 2 only.
    static void fillRecord(GoZMeshData& d)
    {
        d.text1 = "model";
        d.vertexCount = 6;
        for (int i = 0; i < 6; ++i)
            d.vertices.insert(d.vertices.end(), {float(i), float(2 * i), float(-i)});
        // A face is flagged when one of its corners has a value below 65000. The values lie at and
        // around that limit, with 64999 on vertex 2 as the one just under it.
        d.values30002 = {65000, 65535, 64999, 65000, 65001, 65000};
        d.faceTag = 20001;
        d.faceCount = 4;
        d.faces = {0,  1,  2,  -1, // triangle touching vertex 2: flagged
                   0,  1,  3,  4,  // quad, all masks >= 65000
                   -1, -1, -1, -1, // no corners
                   5,  -1, 4,  3}; // gap in the middle: triangle 5, 4, 3
        d.uvTag = 25001;
        d.uvs.assign(8 * 4, 0.5f);
        d.polygroups = {1, 2, 3, 4};
    }

    // Starts from the common record and lets change alter it before saving. As change is a plain
    // function pointer, a lambda passed here cannot capture anything. The save is checked with
    // EXPECT because ASSERT needs a function that returns void.
    QString writeRecord(const char* name, void (*change)(GoZMeshData&) = nullptr) const
    {
        GoZMeshData d;
        fillRecord(d);
        if (change)
            change(d);
        const QString p = path(name);
        EXPECT_TRUE(d.save(p.toUtf8().constData()));
        return p;
    }

    QTemporaryDir dir;
};

TEST_F(ModelFileReaderZBrushTest, ConvertsFacesMasksAndFlags)
{
    ModelFileReaderZBrush reader(writeRecord("a.goz"));
    GeometryStack2::GeomStackTriangulated* mesh = reader.geometry();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vertices.size(), 6);
    EXPECT_EQ(mesh->vertices[3], QVector3D(3, 6, -3));
    // Entries of -1 are left out wherever they stand, so the four faces leave 3 + 4 + 0 + 3 = 10
    // corners.
    EXPECT_EQ(mesh->polygonVertexIndices, (QVector<int>{0, 1, 2, 0, 1, 3, 4, 5, 4, 3}));
    EXPECT_EQ(mesh->polygonSizes, (QVector<int>{3, 4, 0, 3}));
    // The face without corners stays as a polygon of size 0, hence the repeated 7. Polygon numbers
    // thus still match the record's face numbers and the flags.
    EXPECT_EQ(mesh->polygonStarts, (QVector<int>{0, 3, 7, 7, 10}));
    EXPECT_TRUE(mesh->polygonTexCoordIndices.isEmpty()) << "no coordinates, so no indices into them";
    EXPECT_TRUE(mesh->texCoords.isEmpty());
    EXPECT_EQ(mesh->triangleCount(), 1 + 2 + 0 + 1);
    EXPECT_EQ(reader.vertexValues(), (QVector<float>{65000, 65535, 64999, 65000, 65001, 65000}));
    EXPECT_EQ(reader.faceFlags(), (QVector<bool>{true, false, false, false}));
}

TEST_F(ModelFileReaderZBrushTest, RepeatedReadReplacesLists)
{
    ModelFileReaderZBrush reader(writeRecord("a.goz"));
    // Vertex 2 rises to the limit and vertex 4 drops to 7, so the flags move from face 0 to faces
    // 1 and 3, which use vertex 4. The sizes checked below show that the second read replaces the
    // lists instead of extending them.
    ASSERT_EQ(reader.read(writeRecord("b.goz",
                                      [](GoZMeshData& d) {
                                          d.values30002[2] = 65000;
                                          d.values30002[4] = 7;
                                      })),
              0);
    EXPECT_EQ(reader.vertexValues().size(), 6);
    EXPECT_EQ(reader.faceFlags(), (QVector<bool>{false, true, false, true}));
    EXPECT_EQ(reader.geometry()->polygonSizes.size(), 4);
}

TEST_F(ModelFileReaderZBrushTest, UnconvertibleFilesFailAndKeepEverything)
{
    QFile damaged(path("damaged.goz"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file exists and can be opened, but its content is not a record.
    damaged.write(QByteArray(100, '\0'));
    damaged.close();
    const QString cases[] = {
        path("missing.goz"),
        path("damaged.goz"),
        writeRecord("nomask.goz", [](GoZMeshData& d) { d.values30002.clear(); }),
        writeRecord("triples.goz",
                    [](GoZMeshData& d) {
                        // With this tag the face list is cut to 12 entries, three for each of the
                        // four faces, a form the reader refuses.
                        d.faceTag = 20003;
                        d.faces.resize(12);
                        d.uvs.clear();
                    }),
    };
    ModelFileReaderZBrush reader(writeRecord("a.goz"));
    GeometryStack2::GeomStackTriangulated* before = reader.geometry();
    for (const QString& p : cases) {
        EXPECT_EQ(reader.read(p), -1) << p.toStdString();
        // The pointer itself is compared: a failed read must not replace the object, since callers
        // may still hold it.
        EXPECT_EQ(reader.geometry(), before);
        EXPECT_EQ(reader.vertexValues().size(), 6);
        EXPECT_EQ(reader.faceFlags().size(), 4);
    }
    // The record is still the one the geometry came from, so write works.
    EXPECT_EQ(reader.write(path("out.goz")), 0);
    GoZMeshData back;
    ASSERT_TRUE(back.load(path("out.goz").toUtf8().constData()));
    EXPECT_EQ(back.text1, std::optional<std::string>("model"));

    // When the first read fails there is no record to save, so geometry is null and write fails
    // without creating a file.
    ModelFileReaderZBrush failed(path("missing.goz"));
    EXPECT_EQ(failed.geometry(), nullptr);
    EXPECT_EQ(failed.write(path("never.goz")), -1);
    EXPECT_FALSE(QFile::exists(path("never.goz")));
}

TEST_F(ModelFileReaderZBrushTest, WriteSavesNewPositionsWithEveryKeptChunk)
{
    ModelFileReaderZBrush reader(writeRecord("a.goz"));
    ASSERT_NE(reader.geometry(), nullptr);
    // The geometry is edited in place through the reader's own pointer, and write picks up the new
    // positions from there.
    for (QVector3D& v : reader.geometry()->vertices)
        v += QVector3D(0.5f, 0, 0);
    ASSERT_EQ(reader.write(path("out.goz")), 0);

    GoZMeshData original;
    fillRecord(original);
    GoZMeshData back;
    ASSERT_TRUE(back.load(path("out.goz").toUtf8().constData()));
    ASSERT_EQ(back.vertices.size(), original.vertices.size());
    // Coordinates lie flat as x, y, z, so i % 3 == 0 picks the x values. The sums are exact in
    // float, which allows comparing without a tolerance.
    for (size_t i = 0; i < back.vertices.size(); ++i)
        EXPECT_EQ(back.vertices[i], original.vertices[i] + (i % 3 == 0 ? 0.5f : 0.0f));
    EXPECT_EQ(back.faces, original.faces);
    // The geometry took no texture coordinates, so these can only come from the record kept by the
    // reader.
    EXPECT_EQ(back.uvs, original.uvs);
    EXPECT_EQ(back.polygroups, original.polygroups);
    EXPECT_EQ(back.values30002, original.values30002);
    EXPECT_EQ(back.text1, original.text1);
}

TEST_F(ModelFileReaderZBrushTest, WriteRefusesGeometryWithOtherVertexCount)
{
    const QString input = writeRecord("a.goz");
    ModelFileReaderZBrush reader(input);
    ASSERT_NE(reader.geometry(), nullptr);
    reader.geometry()->vertices.removeLast();
    // Writing to the input's own path shows that the count, 5 against 6, is checked before the
    // file is opened for writing; otherwise the input would be lost.
    EXPECT_EQ(reader.write(input), -1);
    GoZMeshData back;
    EXPECT_TRUE(back.load(input.toUtf8().constData())) << "the file is untouched";
    EXPECT_EQ(back.vertexCount, 6);
}

TEST_F(ModelFileReaderZBrushTest, DeletesThroughBasePointer)
{
    std::unique_ptr<ModelFileReader> reader = std::make_unique<ModelFileReaderZBrush>(writeRecord("a.goz"));
    ASSERT_NE(reader->geometry(), nullptr);
    reader.reset(); // the sanitizer reports a leak or a mismatched delete if the destructor is not virtual
}

} // namespace
