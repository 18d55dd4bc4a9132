/*
 * Builds small polygon meshes in flat arrays, writes them as OBJ and compares the outcome with
 * expected text, with what the OBJ reader gives back, or with the progress signals sent on the
 * way. Tests of the text go through Mesh::write, which returns it, while the file tests call
 * writeObjFile directly because they also need a path and an error message.
 */
#include "mesh/ObjWriter.h"

#include "mesh/ObjReader.h"
#include "services/progress/ProgressNotifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Polygon p owns the corners from starts[p] up to but not including starts[p + 1], so starts opens
// with a 0 and stays one longer than sizes. Indices count from 0 here.
struct Mesh
{
    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<QVector3D> normals;
    QVector<int> vertexIndices;
    QVector<int> texIndices;
    QVector<int> starts{0};
    QVector<int> sizes;
    QVector<int> polygroupIndices;
    QVector<QString> polygroupNames;
    QVector<int> materialIndices;
    QVector<QString> materialNames;
    QString materialLibrary;

    // The new end offset is pushed after the corners are appended: a triangle followed by a quad
    // gives starts {0, 3, 7}. A group or material of -1 means none. With tex left empty,
    // texIndices stays shorter than vertexIndices, which one test relies on.
    void addPolygon(QVector<int> corners, QVector<int> tex = {}, int group = -1, int material = -1)
    {
        vertexIndices += corners;
        texIndices += tex;
        sizes << corners.size();
        starts << vertexIndices.size();
        polygroupIndices << group;
        materialIndices << material;
    }

    QString write(bool tex, bool normals_)
    {
        QString text;
        QTextStream stream(&text);
        // EXPECT is used because a fatal ASSERT needs a function that returns void.
        EXPECT_TRUE(writeObjStream(stream, vertices, texCoords, normals, vertexIndices, texIndices, starts, sizes,
                                   polygroupIndices, polygroupNames, materialIndices, materialNames, materialLibrary,
                                   tex, normals_));
        stream.flush();
        return text;
    }
};

Mesh triangle()
{
    Mesh m;
    m.vertices = {{0, 0, 0}, {1.5f, 0, 0}, {0, -0.25f, 100}};
    m.addPolygon({0, 1, 2});
    return m;
}

TEST(ObjWriterTest, PlainTriangle)
{
    // OBJ numbers from 1, so corners 0, 1, 2 come out as 1 2 3. With an empty material library no
    // mtllib line is written.
    EXPECT_EQ(triangle().write(false, false), "v 0 0 0\n"
                                              "v 1.5 0 0\n"
                                              "v 0 -0.25 100\n"
                                              "# 3 vertices\n"
                                              "\n"
                                              "f  1 2 3\n"
                                              "# 1 polygons\n");
}

TEST(ObjWriterTest, GroupsMaterialsTextureCoordinatesAndNormals)
{
    Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    m.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m.texCoords = {{0, 0}, {1, 0.5f}};
    m.polygroupNames = {"left", "right"};
    m.materialNames = {"skin"};
    m.materialLibrary = "a.mtl";
    // The last corner holds vertex 2 and texture index 1, so it is written 3/2/3: the normal takes
    // the vertex's number, as there is no separate normal index.
    m.addPolygon({0, 1, 2}, {0, 1, 1}, 0, 0);
    // Same group and material as the polygon before, so neither g nor usemtl is written again.
    m.addPolygon({1, 3, 2}, {1, 0, 0}, 0, 0);
    m.addPolygon({2, 3, 0}, {0, 0, 0}, 1, -1);
    EXPECT_EQ(m.write(true, true), "mtllib a.mtl\n\n"
                                   "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n# 4 vertices\n\n"
                                   "vt 0 0\nvt 1 0.5\n# 2 texture coords\n\n"
                                   "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n# 4 vertex normals\n\n"
                                   "g left\nusemtl skin\nf  1/1/1 2/2/2 3/2/3\n"
                                   "f  2/2/2 4/1/4 3/1/3\n"
                                   "g right\nf  3/1/3 4/1/4 1/1/1\n"
                                   "# 3 polygons\n");
    EXPECT_EQ(m.write(false, true).count("f  1//1 2//2 3//3\n"), 1);
}

TEST(ObjWriterTest, TextureIndicesNotOnePerCornerAreLeftOut)
{
    Mesh m = triangle();
    m.texCoords = {{0, 0}};
    m.addPolygon({2, 1, 0}, {0, 0, 0}); // only the second polygon has texture indices
    const QString text = m.write(true, false);
    // Three texture indices for six corners cannot be matched to polygons, so both faces are
    // written with vertex numbers alone even though texture output is on.
    EXPECT_TRUE(text.contains("f  1 2 3\nf  3 2 1\n")) << text.toStdString();
}

TEST(ObjWriterTest, NamesOutsideTheirListsWriteNoLine)
{
    Mesh m = triangle();
    m.polygroupNames = {"only"};
    // Index 5 lies past a list of one name, and material 0 below lies past an empty list; both
    // replace the -1 that triangle() stored.
    m.polygroupIndices = {5};
    m.materialIndices = {0};
    EXPECT_FALSE(m.write(false, false).contains("g ")) << "polygroup 5 has no name";
    EXPECT_FALSE(m.write(false, false).contains("usemtl"));
}

TEST(ObjWriterTest, FileRoundTripThroughReader)
{
    Mesh m;
    // The vectors are compared exactly afterwards, so small and fractional values such as 0.000001
    // must be written with enough digits to read back as the same float.
    m.vertices = {{0.125f, -2, 3.5f}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.000001f}};
    m.texCoords = {{0, 0}, {1, 0.5f}, {0.25f, 1}};
    m.polygroupNames = {"a", "b"};
    m.materialNames = {"m"};
    // Just a name: the test puts no such file in the temporary directory, and the read must still
    // succeed.
    m.materialLibrary = "lib.mtl";
    m.addPolygon({0, 1, 2, 3}, {0, 1, 2, 0}, 0, 0);
    m.addPolygon({3, 2, 1}, {2, 1, 0}, 1, 0);

    QTemporaryDir dir;
    const QString path = dir.filePath("out.obj");
    QString error;
    ASSERT_TRUE(writeObjFile(path, m.vertices, m.texCoords, m.normals, m.vertexIndices, m.texIndices, m.starts, m.sizes,
                             m.polygroupIndices, m.polygroupNames, m.materialIndices, m.materialNames,
                             m.materialLibrary, true, false, error));

    Mesh r;
    // Drops the preset 0, since the reader supplies it: the expected starts are {0, 4, 7}.
    r.starts.clear();
    ASSERT_TRUE(readObjFile(path, r.vertices, r.texCoords, r.vertexIndices, r.texIndices, r.starts, r.sizes,
                            r.polygroupIndices, r.polygroupNames, r.materialIndices, r.materialNames, r.materialLibrary,
                            error, false))
        << error.toStdString();
    EXPECT_EQ(r.vertices, m.vertices);
    EXPECT_EQ(r.texCoords, m.texCoords);
    EXPECT_EQ(r.vertexIndices, m.vertexIndices);
    EXPECT_EQ(r.texIndices, m.texIndices);
    EXPECT_EQ(r.starts, m.starts);
    EXPECT_EQ(r.sizes, m.sizes);
    EXPECT_EQ(r.polygroupIndices, m.polygroupIndices);
    EXPECT_EQ(r.polygroupNames, m.polygroupNames);
    EXPECT_EQ(r.materialIndices, m.materialIndices);
    EXPECT_EQ(r.materialNames, m.materialNames);
    EXPECT_EQ(r.materialLibrary, m.materialLibrary);
}

TEST(ObjWriterTest, UnwritablePathFailsWithItsPath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/out.obj");
    Mesh m = triangle();
    QString error;
    EXPECT_FALSE(writeObjFile(path, m.vertices, m.texCoords, m.normals, m.vertexIndices, m.texIndices, m.starts,
                              m.sizes, m.polygroupIndices, m.polygroupNames, m.materialIndices, m.materialNames,
                              m.materialLibrary, false, false, error));
    EXPECT_EQ(error, "Cannot open file " + path);
}

TEST(ObjWriterTest, FullDiskFailsInsteadOfReportingSuccess)
{
    // Writes to /dev/full open fine and fail once the data reaches the device.
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    Mesh m = triangle();
    QString error;
    EXPECT_FALSE(writeObjFile("/dev/full", m.vertices, m.texCoords, m.normals, m.vertexIndices, m.texIndices, m.starts,
                              m.sizes, m.polygroupIndices, m.polygroupNames, m.materialIndices, m.materialNames,
                              m.materialLibrary, false, false, error));
    EXPECT_EQ(error, "Cannot write file /dev/full");
}

TEST(ObjWriterTest, ReportsProgressOverAllItems)
{
    Mesh m;
    for (int i = 0; i < 300; ++i)
        m.vertices << QVector3D(float(i), 0, 0);
    // 300 vertices and the 100 triangles made here give the 400 items of the range.
    for (int i = 0; i + 2 < 300; i += 3)
        m.addPolygon({i, i + 1, i + 2});
    QStringList ranges;
    QVector<int> values;
    int finished = 0;
    ProgressNotifier* n = ProgressNotifier::instance();
    auto c1 = QObject::connect(n, &ProgressNotifier::rangeChanged, [&](QString t, int lo, int hi) {
        ranges << QString("%1 %2 %3").arg(t).arg(lo).arg(hi);
    });
    auto c2 = QObject::connect(n, &ProgressNotifier::valueChanged, [&](QString, int v) { values << v; });
    auto c3 = QObject::connect(n, &ProgressNotifier::finished, [&]() { ++finished; });
    m.write(false, false);
    QCoreApplication::processEvents();
    // The notifier outlives this test and the lambdas hold references to its locals, so a handler
    // left connected would write to dead variables on a later save.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    EXPECT_EQ(ranges, QStringList{"Saving to obj file 0 400"});
    // 400 items in steps of 4: values 4, 8, ..., 400.
    ASSERT_EQ(values.size(), 100);
    EXPECT_EQ(values.first(), 4);
    EXPECT_EQ(values.last(), 400);
    EXPECT_EQ(finished, 1);
}

} // namespace
