#include "mesh/ObjFileImportParallel.h"

#include "mesh/GeomStack.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/ObjReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ObjFileImportParallel;

namespace {

struct ObjArrays
{
    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<int> vertexIndices;
    QVector<int> texIndices;
    QVector<int> starts;
    QVector<int> sizes;
    QVector<int> polygroupIndices;
    QVector<QString> polygroupNames;
    QVector<int> materialIndices;
    QVector<QString> materialNames;
    QString materialLibrary;
    QString error;

    bool readSequential(QString text)
    {
        QTextStream stream(&text);
        return readObjStream(stream, vertices, texCoords, vertexIndices, texIndices, starts, sizes, polygroupIndices,
                             polygroupNames, materialIndices, materialNames, materialLibrary, error, false);
    }
    bool readSequentialFile(const QString& path)
    {
        return readObjFile(path, vertices, texCoords, vertexIndices, texIndices, starts, sizes, polygroupIndices,
                           polygroupNames, materialIndices, materialNames, materialLibrary, error, false);
    }
    bool importFile(const QString& path)
    {
        return importObjFile(path, vertices, texCoords, vertexIndices, texIndices, starts, sizes, polygroupIndices,
                             polygroupNames, materialIndices, materialNames, materialLibrary, error, false);
    }
    // The parallel parse with a chosen number of ranges.
    bool readParallel(const QString& text, int ranges)
    {
        FileBuffer buffer;
        if (!textToBuffer(buffer, text, error))
            return false;
        QVector<qint64> lines;
        findLineEndsBlocking(buffer, lines, ranges);
        ParsingContext result;
        parseBlocking(buffer, lines, ranges, result);
        if (!result.errorText.isEmpty()) {
            error = result.errorText + " in line " + QString::number(result.errorLine);
            return false;
        }
        vertices = result.vertices;
        texCoords = result.texCoords;
        vertexIndices = result.polygonVertexIndices;
        texIndices = result.polygonTexCoordIndices;
        starts = result.polygonStarts;
        sizes = result.polygonSizes;
        polygroupIndices = result.polygroupIndices;
        polygroupNames = result.polygroupNames;
        materialIndices = result.materialIndices;
        materialNames = result.materialNames;
        materialLibrary = result.materialLibrary;
        return true;
    }
};

void expectSameMesh(const ObjArrays& a, const ObjArrays& b)
{
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_EQ(a.texCoords, b.texCoords);
    EXPECT_EQ(a.vertexIndices, b.vertexIndices);
    EXPECT_EQ(a.texIndices, b.texIndices);
    EXPECT_EQ(a.starts, b.starts);
    EXPECT_EQ(a.sizes, b.sizes);
    EXPECT_EQ(a.polygroupIndices, b.polygroupIndices);
    EXPECT_EQ(a.polygroupNames, b.polygroupNames);
    EXPECT_EQ(a.materialIndices, b.materialIndices);
    EXPECT_EQ(a.materialNames, b.materialNames);
    EXPECT_EQ(a.materialLibrary, b.materialLibrary);
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Groups and materials change inside and across ranges, faces start ranges
// before any "g" line, and indices are relative and absolute.
const char* const kMixedText = "mtllib first.mtl\n"
                               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                               "vt 0 0\nvt 1 0\nvt 1 1\n"
                               "g head\nusemtl skin\n"
                               "f 1/1 2/2 3/3\n"
                               "f 1/1 3/3 4/1\n"
                               "g body\n"
                               "f -4/-3 -3/-2 -2/-1 -1/-1\n"
                               "f 2/1 3/2 4/3\n"
                               "usemtl cloth\n"
                               "g head\n"
                               "f 1/1 2/2 4/3\n"
                               "v 2 2 2\n"
                               "f 2/2 3/3 5/1\n"
                               "mtllib second.mtl\n"
                               "g body\n"
                               "f 5/1 4/2 3/3";

TEST(ObjFileImportParallelTest, EveryRangeSplitGivesTheSequentialReadersMesh)
{
    const QString texts[] = {
        kMixedText,
        QString(kMixedText) + "\n",
        QString(kMixedText).replace("\n", "\r\n"),
        "v 1 2 3\n\n\n  \nv 4 5 6\nv 7 8 9\nf 1 2 3\n# end",
    };
    for (const QString& text : texts) {
        ObjArrays sequential;
        ASSERT_TRUE(sequential.readSequential(text)) << sequential.error.toStdString();
        for (int ranges : {1, 2, 3, 5, 8, 64}) {
            SCOPED_TRACE(testing::Message() << "ranges " << ranges << " text " << text.left(20).toStdString());
            ObjArrays parallel;
            ASSERT_TRUE(parallel.readParallel(text, ranges)) << parallel.error.toStdString();
            expectSameMesh(sequential, parallel);
        }
    }
}

TEST(ObjFileImportParallelTest, GroupsMaterialsAndRelativeIndicesMergeAcrossRanges)
{
    // Written out by hand from kMixedText, so that a fault shared with the
    // sequential reader would show too.
    ObjArrays a;
    ASSERT_TRUE(a.readParallel(kMixedText, 7));
    EXPECT_EQ(a.polygroupNames, (QVector<QString>{"head", "body"}));
    EXPECT_EQ(a.polygroupIndices, (QVector<int>{0, 0, 1, 1, 0, 0, 1}));
    EXPECT_EQ(a.materialNames, (QVector<QString>{"skin", "cloth"}));
    EXPECT_EQ(a.materialIndices, (QVector<int>{0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(a.sizes, (QVector<int>{3, 3, 4, 3, 3, 3, 3}));
    EXPECT_EQ(a.starts, (QVector<int>{0, 3, 6, 10, 13, 16, 19, 22}));
    // "-4 -3 -2 -1" count back from the end of the file's 5 vertices.
    EXPECT_EQ(a.vertexIndices.mid(6, 4), (QVector<int>{1, 2, 3, 4}));
    EXPECT_EQ(a.texIndices, (QVector<int>{0, 1, 2, 0, 2, 0, 0, 1, 2, 2, 0, 1, 2, 0, 1, 2, 1, 2, 0, 0, 1, 2}));
    EXPECT_EQ(a.materialLibrary, QString("first.mtlsecond.mtl"));
}

TEST(ObjFileImportParallelTest, LongAndNonAsciiLinesAreParsedWhole)
{
    // A face of 80 corners is far longer than the tokenizer's 127 characters,
    // and a non-ASCII group name must not make the line disappear.
    QString text;
    for (int i = 0; i < 80; ++i)
        text += QString("v %1 0 0\n").arg(i);
    text += QString::fromUtf8("g K\xc3\xb6rper\nf");
    for (int i = 1; i <= 80; ++i)
        text += QString(" %1").arg(i);
    text += "\nv 1 2" + QString(200, ' ') + "3\n";
    ObjArrays a;
    ASSERT_TRUE(a.readParallel(text, 3)) << a.error.toStdString();
    ASSERT_EQ(a.sizes, QVector<int>{80});
    EXPECT_EQ(a.vertexIndices.last(), 79);
    EXPECT_EQ(a.polygroupNames, QVector<QString>{QString::fromUtf8("K\xc3\xb6rper")});
    EXPECT_EQ(a.polygroupIndices, QVector<int>{0});
    EXPECT_EQ(a.vertices.last(), QVector3D(1, 2, 3));
}

TEST(ObjFileImportParallelTest, FirstErroneousLineOfTheFileIsReported)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"v 1 2 3\nv 1 2\n", "Wrong vertex coordinate in line 2"},
        {"vt 1\n", "Wrong texture coordinate in line 1"},
        {"v 1 2 3\nv 1 2 3\nf 1 2\n", "Wrong face in line 3"},
        {"v 1 2 3\nv 1 2 3\nv 1 2 3\nf 1 0 2\n", "Wrong vertex index in line 4"},
        {"usemtl\n", "Wrong material specification in line 1"},
        {"\n\nmtllib  \n", "Wrong material library specification in line 3"},
        // Errors in two ranges: the earlier line wins.
        {"v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2\nv 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0\n", "Wrong face in line 4"},
        // Texture indices on every corner of every face, or on none.
        {"v 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0 0\nf 1/1 2/1 3\n",
         "Texture coordinates are given for some face corners only, in line 5"},
        {"v 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0 0\nf 1/1 2/1 3/1\nf 1 2 3\nf 1 2 3\nv 0 0\n",
         "Texture coordinates are given for some face corners only, in line 6"},
        {"v 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0 0\nf 1 2 3\nv 0 0 0\nf 1/1 2/1 3/1\n",
         "Texture coordinates are given for some face corners only, in line 7"},
    };
    for (const Case& c : cases) {
        for (int ranges : {1, 4, 9}) {
            ObjArrays a;
            EXPECT_FALSE(a.readParallel(c.text, ranges)) << c.text;
            EXPECT_EQ(a.error.toStdString(), c.message) << c.text << " ranges " << ranges;
        }
    }
}

TEST(ObjFileImportParallelTest, LineEndSearchReservesRoomByTheRangeNotTenMillionEntries)
{
    // Sixteen small ranges must not claim 80 MB of line ends each.
    FileBuffer buffer;
    QString error;
    ASSERT_TRUE(textToBuffer(buffer, QString("v 1 2 3\n").repeated(100), error));
    QVector<LineEndingContext> contexts;
    splitIntoLineRanges(contexts, buffer, 16);
    ASSERT_EQ(contexts.size(), 16);
    int found = 0;
    for (LineEndingContext& c : contexts) {
        findLineEnds(c);
        EXPECT_LE(c.lineEnds.capacity(), 1000);
        found += c.lineEnds.size();
    }
    EXPECT_EQ(found, 100);
    EXPECT_EQ(contexts.last().end, buffer.size);
    QVector<qint64> lines;
    collectLineEnds(contexts, lines);
    ASSERT_EQ(lines.size(), 101);
    EXPECT_EQ(lines[0], -1);
    EXPECT_EQ(lines[1], 7);
    EXPECT_EQ(lines.last(), 799);
}

TEST(ObjFileImportParallelTest, FailedImportReportsAndLeavesTheArraysAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = writeFile(dir, "empty.obj", "");
    const QString bad = writeFile(dir, "bad.obj", "v 1 2 3\nf 1 2\n");
    const QString fifo = dir.filePath("fifo.obj");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString missing = dir.filePath("missing.obj");
    const QString longPath = dir.filePath(QString(300, 'a') + ".obj");

    struct Case
    {
        QString path;
        QString messageStart;
    };
    const Case cases[] = {
        {missing, "File " + missing + " does not exist"},
        {dir.path(), dir.path() + " is not a file"},
        {fifo, fifo + " is not a file"},
        {empty, "Can't read file " + empty + ", errno "},
        {bad, "Wrong face in line 2"},
    };
    for (const Case& c : cases) {
        ObjArrays a;
        a.vertices = {QVector3D(9, 9, 9)};
        a.starts = {0};
        EXPECT_FALSE(a.importFile(c.path));
        EXPECT_TRUE(a.error.startsWith(c.messageStart)) << a.error.toStdString();
        EXPECT_EQ(a.vertices, QVector<QVector3D>{QVector3D(9, 9, 9)});
        EXPECT_EQ(a.starts, QVector<int>{0});
    }
    EXPECT_EQ(openFileUtf8(longPath.toUtf8().constData(), "rb"), nullptr);
    EXPECT_EQ(openFileUtf8("", "rb"), nullptr);
}

TEST(ObjFileImportParallelTest, ImportOfRealFilesEqualsSequentialReader)
{
    const QDir data(ORLIM_TESTDATA_DIR);
    const QStringList files = {"spot/spot_control_mesh.obj", "spot/spot_quadrangulated.obj",
                               "mediapipe-canonical-face/canonical_face_model.obj",
                               "mediapipe-canonical-face/face_model_with_iris.obj"};
    int compared = 0;
    for (const QString& file : files) {
        const QString path = data.filePath(file);
        if (!QFile::exists(path))
            continue;
        ObjArrays sequential, parallel;
        ASSERT_TRUE(sequential.readSequentialFile(path)) << sequential.error.toStdString();
        ASSERT_TRUE(parallel.importFile(path)) << parallel.error.toStdString();
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(parallel.vertices.isEmpty());
        expectSameMesh(sequential, parallel);
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "no test meshes under " << ORLIM_TESTDATA_DIR;
}

// The mesh's OBJ constructors and saveObj.

QtMessageHandler g_previousHandler = nullptr;
QStringList g_debugLines;
void collectDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        g_debugLines.append(text);
}

TEST(GeomStackObjTest, ConstructorLoadsWithEitherReaderAndLogsTheSummaryOnce)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "quad.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    for (int mode : {0, 1}) {
        g_debugLines.clear();
        g_previousHandler = qInstallMessageHandler(collectDebug);
        QString message = "untouched";
        QString library;
        const GeometryStack2::GeomStackTriangulated mesh(path, message, &library, mode, true);
        qInstallMessageHandler(g_previousHandler);
        EXPECT_EQ(message, QString("untouched"));
        EXPECT_EQ(library, QString("lib.mtl"));
        EXPECT_EQ(mesh.vertexCount(), 4);
        EXPECT_EQ(mesh.polygonStarts, (QVector<int>{0, 4}));
        EXPECT_EQ(mesh.triangleVertexIndices.size(), 6);
        ASSERT_EQ(mesh.normals.size(), 4);
        EXPECT_EQ(mesh.normals[2], QVector3D(0, 0, 1));
        EXPECT_EQ(g_debugLines.filter("Geometry loaded:").size(), 1);
        EXPECT_TRUE(g_debugLines.contains(
            "Geometry loaded:\n\tvertices:4\n\ttexCoords:0\n\tpolygons:1\n\tpolygroups:0\n\tmaterials:0"));
    }
}

TEST(GeomStackObjTest, FailedOrUnknownReadGivesAnEmptyMeshWithoutNormals)
{
    QTemporaryDir dir;
    const QString outOfRange = writeFile(dir, "range.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
    const QString broken = writeFile(dir, "broken.obj", "v 0 0\n");

    QString message = "untouched";
    const GeometryStack2::GeomStack unknown(outOfRange, message, nullptr, 2, false);
    EXPECT_EQ(message, QString("untouched"));
    EXPECT_EQ(unknown.vertexCount(), 0);

    for (int mode : {0, 1}) {
        QString readerMessage;
        const GeometryStack2::GeomStack failed(broken, &readerMessage, nullptr, mode, false);
        EXPECT_TRUE(readerMessage.startsWith("Wrong vertex coordinate")) << readerMessage.toStdString();
        QString validation;
        const GeometryStack2::GeomStack invalid(outOfRange, validation, nullptr, mode, false);
        EXPECT_FALSE(validation.isEmpty());
        for (const GeometryStack2::GeomStack* mesh : {&failed, &invalid}) {
            EXPECT_EQ(mesh->vertexCount(), 0);
            EXPECT_TRUE(mesh->normals.isEmpty());
            EXPECT_EQ(mesh->polygonStarts, QVector<int>{0});
        }
    }
}

TEST(GeomStackObjTest, SavedMeshLoadsBackAndAFailedSaveIsLogged)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "in.obj",
                                   "v 0.5 0 0\nv 1 0 0.25\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                   "g top\nf 1/1 2/2 3/3\n");
    QString message;
    const GeometryStack2::GeomStack mesh(path, message, nullptr, 1, false);
    ASSERT_TRUE(message.isEmpty()) << message.toStdString();
    const QString out = dir.filePath("out.obj");
    ASSERT_TRUE(mesh.saveObj(out, true, true));
    const GeometryStack2::GeomStack back(out, message, nullptr, 0, false);
    EXPECT_EQ(back.vertices, (QVector<QVector3D>{QVector3D(0.5f, 0, 0), QVector3D(1, 0, 0.25f), QVector3D(1, 1, 0)}));
    EXPECT_EQ(back.polygonTexCoordIndices, (QVector<int>{0, 1, 2}));
    EXPECT_EQ(back.polygroupNames, QVector<QString>{"top"});

    g_debugLines.clear();
    g_previousHandler = qInstallMessageHandler(collectDebug);
    const bool saved = mesh.saveObj(dir.filePath("no/such/folder/out.obj"), false, false);
    qInstallMessageHandler(g_previousHandler);
    EXPECT_FALSE(saved);
    ASSERT_FALSE(g_debugLines.isEmpty());
    EXPECT_TRUE(g_debugLines.last().startsWith("save Error! Cannot open file")) << g_debugLines.last().toStdString();
}

} // namespace
