/*
 * Checks that the parallel OBJ import and the sequential reader turn the same bytes into the same
 * mesh, or refuse them with the same message at the same line. Both fill an ObjArrays, and the
 * parallel side is run with many numbers of ranges, so that cuts fall between and inside lines.
 * Since both readers could share an error, many cases also state their expected result by hand.
 * Encodings, zero bytes, number limits, forms of line end and reads that split a line end are
 * covered. The last tests go through the mesh constructors, which choose a reader by mode, and
 * through saving and loading back.
 */
#include "mesh/ObjFileImportParallel.h"

#include "mesh/GeomStack.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/ObjReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

using namespace ObjFileImportParallel;

namespace {

// Takes the result of one read by either reader, so that two reads can be compared array by array.
// Tests use a fresh object for each read, which keeps results of an earlier one out of the
// comparison.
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

    // The text is taken by value because QTextStream needs a pointer to a string that is not
    // const.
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
    // Like importFile, but the caller sets the number of ranges, which lets a test place the cuts.
    bool importFileInRanges(const QString& path, int ranges)
    {
        return importObjFileInRanges(path, vertices, texCoords, vertexIndices, texIndices, starts, sizes,
                                     polygroupIndices, polygroupNames, materialIndices, materialNames, materialLibrary,
                                     error, false, ranges);
    }
    // The parallel parse with a chosen number of ranges.
    bool readParallel(const QString& text, int ranges)
    {
        // The steps build on each other: the text becomes a byte buffer, the line ends are
        // searched in it, and the parse needs both. The mesh arrays are assigned at the very end,
        // so a failure sets error and leaves them as they were.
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

// Compares everything but the error text, which callers check for themselves as the two readers
// count lines from different numbers.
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

// Opening for writing empties an existing file, so tests can reuse a name. The file is closed when
// the function returns, so its bytes are on disk before a reader opens it.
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
        // kMixedText has 23 lines, so 64 ranges leave some ranges without any line, while the
        // smaller counts put several lines into each.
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
    // Names are numbered by first appearance and not repeated, so the second "g head" leads back
    // to 0 even when it lies in another range than the first.
    EXPECT_EQ(a.polygroupNames, (QVector<QString>{"head", "body"}));
    EXPECT_EQ(a.polygroupIndices, (QVector<int>{0, 0, 1, 1, 0, 0, 1}));
    EXPECT_EQ(a.materialNames, (QVector<QString>{"skin", "cloth"}));
    // A material holds until the next usemtl line, whatever groups come between: four faces use
    // skin and three use cloth.
    EXPECT_EQ(a.materialIndices, (QVector<int>{0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(a.sizes, (QVector<int>{3, 3, 4, 3, 3, 3, 3}));
    EXPECT_EQ(a.starts, (QVector<int>{0, 3, 6, 10, 13, 16, 19, 22}));
    // "-4 -3 -2 -1" count back from the end of the file's 5 vertices.
    EXPECT_EQ(a.vertexIndices.mid(6, 4), (QVector<int>{1, 2, 3, 4}));
    // The third face's -4/-3 gives vertex 5 - 4 = 1 and texture coordinate 3 - 3 = 0, counted from
    // 0. The fifth vertex counts although its line comes after the face, so relative indices can
    // be resolved only once all ranges are counted.
    EXPECT_EQ(a.texIndices, (QVector<int>{0, 1, 2, 0, 2, 0, 0, 1, 2, 2, 0, 1, 2, 0, 1, 2, 1, 2, 0, 0, 1, 2}));
    EXPECT_EQ(a.materialLibrary, QString("first.mtlsecond.mtl"));
}

TEST(ObjFileImportParallelTest, LongAndNonAsciiLinesAreParsedWhole)
{
    // A face of 80 corners is far longer than the tokenizer's 127 characters,
    // and a non-ASCII group name must not make the line disappear.
    QString text;
    // Vertices are numbered by their x value, 0 to 79, and the face names all of them as 1 to 80,
    // so its last index must come out as 79.
    for (int i = 0; i < 80; ++i)
        text += QString("v %1 0 0\n").arg(i);
    text += QString::fromUtf8("g K\xc3\xb6rper\nf");
    for (int i = 1; i <= 80; ++i)
        text += QString(" %1").arg(i);
    // The 200 blanks push the last coordinate past character 127; a line cut there would lose the
    // 3.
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
        // No text here has more than eight lines, so nine ranges outnumber the lines. The reported
        // line must be counted from the start of the file and not from the start of its range.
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
    // One hundred lines of 8 bytes make 800 bytes, about 50 for each of the 16 ranges.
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
    // Each line end is found by exactly one range; a sum other than 100 would mean that a cut lost
    // or doubled one.
    EXPECT_EQ(found, 100);
    // The last range must reach the end of the buffer, or trailing bytes would belong to no range.
    EXPECT_EQ(contexts.last().end, buffer.size);
    QVector<qint64> lines;
    collectLineEnds(contexts, lines);
    // A leading -1 stands for the end of a line before the first, so line i runs from lines[i] + 1
    // up to lines[i + 1] without a special case for i = 0. The first line end is at byte 7 and the
    // last at 100 * 8 - 1 = 799.
    ASSERT_EQ(lines.size(), 101);
    EXPECT_EQ(lines[0], -1);
    EXPECT_EQ(lines[1], 7);
    EXPECT_EQ(lines.last(), 799);
}

TEST(ObjFileImportParallelTest, FailedImportReportsAndLeavesTheArraysAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bad = writeFile(dir, "bad.obj", "v 1 2 3\nf 1 2\n");
    const QString fifo = dir.filePath("fifo.obj");
    // A named pipe exists but is not a regular file. Opening one for reading waits until somebody
    // writes to it, so the import must look at the kind of file before it opens it.
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString missing = dir.filePath("missing.obj");
    // With its extension the name has 304 characters, more than common file systems accept, so the
    // open itself has to fail.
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
        {bad, "Wrong face in line 2"},
    };
    for (const Case& c : cases) {
        ObjArrays a;
        // Recognisable content is put in first, so that an import that clears or partly fills the
        // arrays before failing is noticed.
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
    // Missing files are passed over one by one; the test counts as skipped only when none of them
    // was there to compare.
    int compared = 0;
    for (const QString& file : files) {
        const QString path = data.filePath(file);
        if (!QFile::exists(path))
            continue;
        ObjArrays sequential, parallel;
        ASSERT_TRUE(sequential.readSequentialFile(path)) << sequential.error.toStdString();
        ASSERT_TRUE(parallel.importFile(path)) << parallel.error.toStdString();
        SCOPED_TRACE(file.toStdString());
        // Two empty meshes would compare as equal, so at least some content is required.
        EXPECT_FALSE(parallel.vertices.isEmpty());
        expectSameMesh(sequential, parallel);
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "no test meshes under " << ORLIM_TESTDATA_DIR;
}

// Both readers over files found to split them, and ordinary ones: the same
// mesh, or the same refusal, for every number of ranges. Each accepted file
// also states what it must read as, so that a fault shared by both readers
// shows too.

template <int N>
QByteArray bytes(const char (&text)[N])
{
    // N also counts the literal's closing zero, which is taken off again: bytes("g \0z\n") gives 5
    // bytes. Building from a plain pointer would stop at the first zero byte and lose the rest.
    return QByteArray(text, N - 1); // NUL bytes included
}

// Without a byte-order mark; the cases add their own.
QByteArray encoded(const QString& text, const char* codecName)
{
    // Passing a state with IgnoreHeader keeps the codec from writing a byte-order mark of its own,
    // which would double the one some cases prepend.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForName(codecName)->fromUnicode(text.constData(), text.size(), &state);
}

// An empty error marks a file that must be accepted, and then the vertex count and groups are
// checked. With an error set those fields are not looked at.
struct ReaderCase
{
    const char* name;
    QByteArray bytes;
    int vertices = 0;          // accepted: the vertex count
    QVector<QString> groups;   // and the polygroup names
    QVector<int> groupIndices; // and the polygroup of every face
    QString error = QString(); // refused: the message without its line
    int errorLine = 0;         // and the line, counted from 1; 0 for the
                               // whole file, whose messages hold error
};

const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

QVector<ReaderCase> readerCases()
{
    const QByteArray tri = kTriangle;
    const QString wideText = QString::fromUtf8("v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\ng K\u00f6rper\r\nf 1 2 3\r\n");
    const QString finite = QStringLiteral("Vertex coordinate is not a finite number");
    return {
        {"tab after a group name is part of it", tri + "g a\t\nf 1 2 3\n", 3, {"a\t"}, {0}},
        {"form feed group at the end", tri + "f 1 2 3\ng \f", 3, {"\f"}, {-1}},
        {"byte-order mark", "\xEF\xBB\xBF" + tri + "f 1 2 3\n", 3, {}, {-1}},
        {"byte-order mark alone", "\xEF\xBB\xBF", 0, {}, {}},
        {"UTF-8 cut at the end reads as Latin-1", tri + "f 1 2 3\ng \xEF", 3, {QString(QChar(0xEF))}, {-1}},
        {"NUL ends the line",
         tri + "g a\nf 1 2 3\n" + bytes("g \0z\n") + "f 1 2 3\ng b\nf 1 2 3\n",
         3,
         {"a", "b"},
         {0, 0, 1}},
        {"NUL first in the file", bytes("g \0z\n") + tri + "f 1 2 3\n", 3, {}, {-1}},
        {"NUL cuts a face", tri + bytes("f 1 2\0 3\n"), 0, {}, {}, "Wrong face", 4},
        {"tab ending a face is a corner", tri + "f 1 2 3 \t\n", 0, {}, {}, "Wrong vertex index", 4},
        {"white space after numbers", "v 0 0 0\t\nv 1 0 0\f\nv 0 1 0\v\nf 1 2 3\t\n", 3, {}, {-1}},
        {"UTF-16 little-endian",
         encoded(wideText, "UTF-16LE").prepend("\xFF\xFE"),
         3,
         {QString::fromUtf8("K\u00f6rper")},
         {0}},
        {"UTF-16 big-endian",
         encoded(wideText, "UTF-16BE").prepend("\xFE\xFF"),
         3,
         {QString::fromUtf8("K\u00f6rper")},
         {0}},
        {"UTF-32",
         encoded(wideText, "UTF-32LE").prepend(QByteArray("\xFF\xFE\0\0", 4)),
         3,
         {QString::fromUtf8("K\u00f6rper")},
         {0}},
        {"UTF-16 without its mark", encoded(wideText, "UTF-16LE"), 0, {}, {}, "text without a byte-order mark"},
        {"UTF-32 without its mark", encoded(wideText, "UTF-32BE"), 0, {}, {}, "text without a byte-order mark"},
        {"empty file", "", 0, {}, {}},
        {"comments only", "# nothing\n\n   \n", 0, {}, {}},
        // Distinct in Latin-1, and the same name whichever encoding spells it.
        {"names that are not UTF-8 read as Latin-1",
         tri + "g K\xF6rper\nf 1 2 3\ng K\xE4rper\nf 1 2 3\ng K\xC3\xB6rper\nf 1 2 3\n",
         3,
         {QString::fromLatin1("K\xF6rper"), QString::fromLatin1("K\xE4rper")},
         {0, 1, 0}},
        {"carriage returns end lines, alone or beside a line feed",
         "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\ng a\r\r\nf 1 2 3\r\ng b\rc\r\nf 1 2 3\r",
         3,
         {"a", "b"},
         {0, 1}},
        {"groups, materials, texture coordinates, relative indices",
         kMixedText,
         5,
         {"head", "body"},
         {0, 0, 1, 1, 0, 0, 1}},
        {"normals",
         tri + "vn 0 0 1\ng n\nf 1//1 2//1 3//1\nf -1//1 -2//1 -3//1\nf 1/0/1 2//1 3/ \n",
         3,
         {"n"},
         {0, 0, 0}},
        {"zero with a huge exponent is zero", "v 0e400 -0e999 1e-400\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 3, {}, {-1}},
        {"nan", tri + "v nan 0 0\n", 0, {}, {}, finite, 4},
        {"infinity spelt out", tri + "v 0 -INF 0\n", 0, {}, {}, finite, 4},
        {"beyond the float range", tri + "f 1 2 3\nv 1 2 1e39\n", 0, {}, {}, finite, 5},
        {"texture coordinate beyond the float range",
         "vt 0 -3.5e38\n",
         0,
         {},
         {},
         "Texture coordinate is not a finite number",
         1},
    };
}

TEST(ObjReadersAgreeTest, EveryFileGivesTheSameMeshOrRefusalInBothReadersForEveryRangeCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const ReaderCase& c : readerCases()) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so its reads have to finish before the next case
        // begins.
        const QString path = writeFile(dir, "case.obj", c.bytes);
        ObjArrays sequential;
        // Lines count from 0 in the sequential reader, from 1 in the import.
        const auto expectRefusal = [&c](const QString& message, int firstLine) {
            if (c.errorLine == 0)
                EXPECT_TRUE(message.contains(c.error)) << message.toStdString();
            else
                EXPECT_EQ(message.toStdString(),
                          (c.error + " in line " + QString::number(c.errorLine - 1 + firstLine)).toStdString());
        };
        const bool accepted = sequential.readSequentialFile(path);
        if (c.error.isEmpty()) {
            ASSERT_TRUE(accepted) << sequential.error.toStdString();
            EXPECT_EQ(sequential.vertices.size(), c.vertices);
            EXPECT_EQ(sequential.polygroupNames, c.groups);
            EXPECT_EQ(sequential.polygroupIndices, c.groupIndices);
            // The starts array holds one closing entry more than there are faces, also for an
            // empty file, where it has a single entry.
            EXPECT_EQ(sequential.starts.size(), sequential.sizes.size() + 1);
            for (const QVector3D& v : sequential.vertices)
                EXPECT_TRUE(std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()));
        } else {
            EXPECT_FALSE(accepted);
            expectRefusal(sequential.error, 0);
        }
        // Up to one range per byte: the line-end search then cuts inside
        // every line, and the parse gives whole ranges to single lines.
        const int maxRanges = std::min(c.bytes.size() + 1, 48);
        // The extra 1 in the limit gives an empty file one run. Files of 47 bytes or more stop at
        // 48 ranges.
        for (int ranges = 1; ranges <= maxRanges; ++ranges) {
            SCOPED_TRACE(testing::Message() << "ranges " << ranges);
            ObjArrays parallel;
            if (c.error.isEmpty()) {
                ASSERT_TRUE(parallel.importFileInRanges(path, ranges)) << parallel.error.toStdString();
                expectSameMesh(sequential, parallel);
            } else {
                EXPECT_FALSE(parallel.importFileInRanges(path, ranges));
                expectRefusal(parallel.error, 1);
            }
        }
    }
}

// Files larger than the sequential reader's read chunk of 1 MiB: lines cut by
// a chunk's end must come out whole.
TEST(ObjReadersAgreeTest, FileOfSeveralMegabytesGivesTheSameMesh)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kVertices = 150000;
    QByteArray text;
    // The x value names the vertex and z repeats every 97 vertices, so a line that is lost,
    // doubled or cut shows up in the spot checks below.
    for (int i = 0; i < kVertices; ++i)
        text += "v " + QByteArray::number(i) + " 0.5 -" + QByteArray::number(i % 97) + "\r\n";
    // Each face takes the next three vertices, the first two by absolute and the third by relative
    // index. For i = 3 that is 1, 2 and -149998, and 150000 - 149998 = 2 is the third vertex
    // counted from 0.
    for (int i = 3; i <= kVertices; i += 3)
        text += "g part" + QByteArray::number(i % 7) + "\nf " + QByteArray::number(i - 2) + " "
                + QByteArray::number(i - 1) + " -" + QByteArray::number(kVertices - i + 1) + "\n";
    // More than 3 MiB guarantees several chunk ends inside the text.
    ASSERT_GT(text.size(), 3 << 20);
    const QString path = writeFile(dir, "large.obj", text);

    ObjArrays sequential;
    ASSERT_TRUE(sequential.readSequentialFile(path)) << sequential.error.toStdString();
    ASSERT_EQ(sequential.vertices.size(), kVertices);
    for (int i : {0, 12345, 77777, kVertices - 1})
        EXPECT_EQ(sequential.vertices[i], QVector3D(float(i), 0.5f, -float(i % 97)));
    ASSERT_EQ(sequential.sizes.size(), kVertices / 3);
    // Face 9999 was written with i = 30000, so its corners are 29997 to 29999 counted from 0.
    EXPECT_EQ(sequential.vertexIndices.mid(3 * 9999, 3), (QVector<int>{29997, 29998, 29999}));
    // The multiples of 3 take all seven remainders of a division by 7, and repeated names must not
    // add further entries.
    EXPECT_EQ(sequential.polygroupNames.size(), 7);
    for (int ranges : {1, 3, 16}) {
        ObjArrays parallel;
        ASSERT_TRUE(parallel.importFileInRanges(path, ranges)) << parallel.error.toStdString();
        expectSameMesh(sequential, parallel);
    }
}

// One small mesh with every form of line end. Most OBJ readers take a lone
// CR for a line end; both readers here do, and read CR LF and LF CR as one
// line end each, so line numbers in messages stay those of an editor.

// A quad and a triangle with texture coordinates, in two groups, with a
// comment and an empty line.
const char* const kLineEndMesh[] = {
    "# quad and triangle",
    "v 0 0 0",
    "v 1 0 0",
    "v 1 1 0",
    "v 0 1 0",
    "vt 0 0",
    "vt 1 0",
    "vt 1 1",
    "vt 0 1",
    "g quad",
    "",
    "f 1/1 2/2 3/3 4/4",
    "g tri",
    "f 1/1 3/3 2/2",
};

struct LineEndForm
{
    const char* name;
    QVector<QByteArray> ends; // used in turn, line after line
};

// The empty line of the mesh puts two line ends next to each other. In the LF CR form the bytes
// are LF CR LF CR, which must be paired from the left as two ends; reading LF, CR LF, CR would
// give three and shift later line numbers. In the mixed form the same place holds LF CR CR, again
// two ends.
const LineEndForm kLineEndForms[] = {
    {"LF", {"\n"}},
    {"CR LF", {"\r\n"}},
    {"CR", {"\r"}},
    {"LF CR", {"\n\r"}},
    {"mixed", {"\n", "\r", "\r\n", "\n\r", "\r", "\r\n"}},
};

// Goes through ends in turn and starts over when they run out. The last line gets an end only if
// finalEnd is set, which covers files that stop in the middle of a line.
QByteArray joinedLines(const QVector<QByteArray>& lines, const QVector<QByteArray>& ends, bool finalEnd)
{
    QByteArray text;
    for (int i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalEnd)
            text += ends[i % ends.size()];
    }
    return text;
}

// The triangle is written as 1, 3, 2, so its indices must keep that order as 0, 2, 1 and not come
// out sorted.
void expectLineEndMesh(const ObjArrays& a)
{
    EXPECT_EQ(a.vertices, (QVector<QVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(a.texCoords, (QVector<QVector2D>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(a.vertexIndices, (QVector<int>{0, 1, 2, 3, 0, 2, 1}));
    EXPECT_EQ(a.texIndices, (QVector<int>{0, 1, 2, 3, 0, 2, 1}));
    EXPECT_EQ(a.starts, (QVector<int>{0, 4, 7}));
    EXPECT_EQ(a.sizes, (QVector<int>{4, 3}));
    EXPECT_EQ(a.polygroupNames, (QVector<QString>{"quad", "tri"}));
    EXPECT_EQ(a.polygroupIndices, (QVector<int>{0, 1}));
}

TEST(ObjReadersAgreeTest, EveryFormOfLineEndGivesTheSameMeshAndLineNumbersInBothReaders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QVector<QByteArray> lines;
    for (const char* line : kLineEndMesh)
        lines.append(line);
    // The last face cut short: line 13 counted from 0, as an editor shows it.
    QVector<QByteArray> broken = lines;
    // Two corners are too few for a face. Being on the last line, the reported number depends on
    // every line end before it being counted once.
    broken.last() = "f 1/1 3/3";

    for (const LineEndForm& form : kLineEndForms) {
        for (const bool finalEnd : {true, false}) {
            SCOPED_TRACE(testing::Message() << form.name << (finalEnd ? ", final line end" : ", no final line end"));
            const QByteArray text = joinedLines(lines, form.ends, finalEnd);
            const QString path = writeFile(dir, "mesh.obj", text);
            ObjArrays file;
            ASSERT_TRUE(file.readSequentialFile(path)) << file.error.toStdString();
            expectLineEndMesh(file);
            ObjArrays stream;
            // The stream reader gets the same text from memory, so both entry points of the
            // sequential reader have to treat the line ends alike.
            ASSERT_TRUE(stream.readSequential(QString::fromLatin1(text))) << stream.error.toStdString();
            expectLineEndMesh(stream);
            // One range per byte cuts the line-end search between every two
            // bytes, the halves of CR LF and LF CR included.
            for (const int ranges : {1, 2, 3, 5, 8, 13, int(text.size())}) {
                SCOPED_TRACE(testing::Message() << "ranges " << ranges);
                ObjArrays parallel;
                ASSERT_TRUE(parallel.importFileInRanges(path, ranges)) << parallel.error.toStdString();
                expectLineEndMesh(parallel);
            }

            const QString brokenPath = writeFile(dir, "broken.obj", joinedLines(broken, form.ends, finalEnd));
            ObjArrays sequential;
            EXPECT_FALSE(sequential.readSequentialFile(brokenPath));
            // The same line is 13 here and 14 below, because the sequential reader counts from 0
            // and the import from 1.
            EXPECT_EQ(sequential.error.toStdString(), "Wrong face in line 13");
            for (const int ranges : {1, 4, 9}) {
                ObjArrays parallel;
                EXPECT_FALSE(parallel.importFileInRanges(brokenPath, ranges));
                EXPECT_EQ(parallel.error.toStdString(), "Wrong face in line 14") << "ranges " << ranges;
            }
        }
    }
}

// The sequential reader reads 1 MiB at a time: whether a CR ends a line
// depends on the bytes beside it, which may lie in the next read or in the
// one before.
TEST(ObjReadersAgreeTest, LineEndsAcrossTheSequentialReadersChunkEndsAreJudgedWhole)
{
    constexpr int kChunk = 1 << 20;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const LineEndForm& form :
         {LineEndForm{"CR LF", {"\r\n"}}, LineEndForm{"LF CR", {"\n\r"}}, LineEndForm{"CR", {"\r"}}}) {
        SCOPED_TRACE(form.name);
        const QByteArray end = form.ends[0];
        // A comment line padded so that its line end starts at the last byte
        // of the first read.
        QByteArray head = "v 0 0 0" + end + "v 1 0 0" + end + "v 0 1 0" + end + "#";
        // After padding, head is one byte short of a full chunk, so the line end starts on the
        // chunk's last byte. For CR LF the LF is then the first byte of the next read, and for a
        // lone CR it is the "f" of the face line.
        head += QByteArray(kChunk - 1 - head.size(), 'x');
        ASSERT_EQ(head.size(), kChunk - 1);
        const QString good = writeFile(dir, "good.obj", head + end + "f 1 2 3" + end);
        // The short vertex is the sixth line: 5 counted from 0, 6 counted from 1. If the split
        // pair were taken for two line ends, both numbers would be one higher.
        const QString bad = writeFile(dir, "bad.obj", head + end + "f 1 2 3" + end + "v 1 2" + end);

        ObjArrays sequential;
        ASSERT_TRUE(sequential.readSequentialFile(good)) << sequential.error.toStdString();
        EXPECT_EQ(sequential.vertices, (QVector<QVector3D>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        EXPECT_EQ(sequential.vertexIndices, (QVector<int>{0, 1, 2}));
        ObjArrays parallel;
        ASSERT_TRUE(parallel.importFileInRanges(good, 3)) << parallel.error.toStdString();
        expectSameMesh(sequential, parallel);

        ObjArrays refused;
        EXPECT_FALSE(refused.readSequentialFile(bad));
        EXPECT_EQ(refused.error.toStdString(), "Wrong vertex coordinate in line 5");
        ObjArrays refusedParallel;
        EXPECT_FALSE(refusedParallel.importFileInRanges(bad, 3));
        EXPECT_EQ(refusedParallel.error.toStdString(), "Wrong vertex coordinate in line 6");
    }
}

// The mesh's OBJ constructors and saveObj.

QtMessageHandler g_previousHandler = nullptr;
// Kept as a global because Qt's message handler is a plain function and has no object to store its
// lines in.
QStringList g_debugLines;
// Stores debug messages and drops all other kinds while it is installed, without passing anything
// on to the previous handler.
void collectDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        g_debugLines.append(text);
}

TEST(GeomStackObjTest, ConstructorLoadsWithEitherReaderAndLogsTheSummaryOnce)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "quad.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    // Modes 0 and 1 select the two readers, and what is expected is the same for both.
    for (int mode : {0, 1}) {
        g_debugLines.clear();
        g_previousHandler = qInstallMessageHandler(collectDebug);
        // A text that is not empty shows that a successful load leaves the message alone; an empty
        // one could not tell that from being cleared.
        QString message = "untouched";
        QString library;
        const GeometryStack2::GeomStackTriangulated mesh(path, message, &library, mode, true);
        // The former handler goes back before the first check, so a failing ASSERT that leaves the
        // test early cannot leave the collecting one installed.
        qInstallMessageHandler(g_previousHandler);
        EXPECT_EQ(message, QString("untouched"));
        EXPECT_EQ(library, QString("lib.mtl"));
        EXPECT_EQ(mesh.vertexCount(), 4);
        EXPECT_EQ(mesh.polygonStarts, (QVector<int>{0, 4}));
        // One quad gives two triangles, so six indices. Its corners run counter-clockwise seen
        // from +z, hence the normal (0, 0, 1) checked below.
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
    // The face is well formed but names vertex 7 of two, so it has to be caught by the validation
    // of the finished mesh and not by the line syntax.
    const QString outOfRange = writeFile(dir, "range.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
    const QString broken = writeFile(dir, "broken.obj", "v 0 0\n");

    QString message = "untouched";
    // Mode 2 selects neither reader: the mesh stays empty and the message is not written, so a
    // caller cannot tell this case by the message.
    const GeometryStack2::GeomStack unknown(outOfRange, message, nullptr, 2, false);
    EXPECT_EQ(message, QString("untouched"));
    EXPECT_EQ(unknown.vertexCount(), 0);

    for (int mode : {0, 1}) {
        QString readerMessage;
        const GeometryStack2::GeomStack failed(broken, &readerMessage, nullptr, mode, false);
        // Only the start is compared, because the line number at the end differs between the two
        // readers.
        EXPECT_TRUE(readerMessage.startsWith("Wrong vertex coordinate")) << readerMessage.toStdString();
        QString validation;
        const GeometryStack2::GeomStack invalid(outOfRange, validation, nullptr, mode, false);
        EXPECT_FALSE(validation.isEmpty());
        for (const GeometryStack2::GeomStack* mesh : {&failed, &invalid}) {
            EXPECT_EQ(mesh->vertexCount(), 0);
            EXPECT_TRUE(mesh->normals.isEmpty());
            // An empty mesh still has the closing entry in polygonStarts, so code that reads
            // starts[polygonCount] works on it too.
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
    // The mesh is loaded with one mode and read back with the other, so the saved text has to suit
    // both readers. Coordinates such as 0.5 and 0.25 are exact in float and short in decimal,
    // which allows comparing them exactly after the trip through text.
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
    // Saving does not create missing folders, so the open fails, saveObj returns false and the
    // reason goes to the debug log.
    const bool saved = mesh.saveObj(dir.filePath("no/such/folder/out.obj"), false, false);
    qInstallMessageHandler(g_previousHandler);
    EXPECT_FALSE(saved);
    // An ASSERT, because last() must not be called on an empty list.
    ASSERT_FALSE(g_debugLines.isEmpty());
    EXPECT_TRUE(g_debugLines.last().startsWith("save Error! Cannot open file")) << g_debugLines.last().toStdString();
}

} // namespace
