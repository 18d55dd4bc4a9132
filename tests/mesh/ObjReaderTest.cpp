/*
 * Checks the OBJ reader by feeding it short texts and comparing the filled arrays, or the error
 * string, with values worked out by hand. Faces are expected in flat form: all corners in one
 * array, cut into polygons by starts and sizes, with one group and one material index per face.
 * Tests of the text syntax go through readObjStream, while missing files, FIFOs and directories go
 * through readObjFile. The progress test listens to the process-wide ProgressNotifier, so it has
 * to disconnect its lambdas before the locals they refer to go away.
 */
#include "mesh/ObjReader.h"

#include "services/progress/ProgressNotifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds one full set of output arguments. A new object for each read keeps results of one case out
// of the next.
struct ReadArrays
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

    // The text is taken by value because QTextStream needs a pointer to a non-const QString, and
    // the copy outlives the stream. Several neighbouring arguments share a type, so swapping two
    // of them would still compile.
    bool read(QString text, bool progress = false)
    {
        QTextStream stream(&text);
        return readObjStream(stream, vertices, texCoords, vertexIndices, texIndices, starts, sizes, polygroupIndices,
                             polygroupNames, materialIndices, materialNames, materialLibrary, error, progress);
    }
};

TEST(ObjReaderTest, EmptyTextGivesEmptyMesh)
{
    ReadArrays a;
    ASSERT_TRUE(a.read(""));
    EXPECT_TRUE(a.vertices.isEmpty());
    // starts has one entry more than there are faces, so a mesh without faces still holds the
    // leading 0.
    EXPECT_EQ(a.starts, QVector<int>{0});
    EXPECT_TRUE(a.error.isEmpty());
}

TEST(ObjReaderTest, ReadsVerticesFacesAndTextureCoordinates)
{
    ReadArrays a;
    ASSERT_TRUE(a.read("# comment\n"
                       "v 1 2 3 4\n"
                       "v -1.5 0 2e1\n"
                       "v 0 0 0\n"
                       "v 1 1 1\n"
                       "vn 0 0 1\n"
                       "vt 0.25 0.75\n"
                       "vt 1 0\n"
                       "vt 0 1\n"
                       "f 1/2 2/1 3/3\n"
                       "f 1/1 2/2 3/3 4/1\n"
                       "f 1/3/1 2/2/1 3/1/1\n"
                       "f 4/3/1 3/2/1 2/1/1\n"))
        << a.error.toStdString();
    ASSERT_EQ(a.vertices.size(), 4);
    // The fourth number of the first vertex line is dropped.
    EXPECT_EQ(a.vertices[0], QVector3D(1, 2, 3));
    EXPECT_EQ(a.vertices[1], QVector3D(-1.5f, 0, 20));
    EXPECT_EQ(a.texCoords, (QVector<QVector2D>{{0.25f, 0.75f}, {1, 0}, {0, 1}}));
    // Indices in the text count from 1 and are stored from 0: corner 1/2 of the first face becomes
    // vertex 0 and texture coordinate 1.
    EXPECT_EQ(a.vertexIndices, (QVector<int>{0, 1, 2, 0, 1, 2, 3, 0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(a.texIndices, (QVector<int>{1, 0, 2, 0, 1, 2, 0, 2, 1, 0, 2, 1, 0}));
    EXPECT_EQ(a.sizes, (QVector<int>{3, 4, 3, 3}));
    // Running sum of the sizes 3, 4, 3, 3. Face i covers the corners from starts[i] up to, but not
    // including, starts[i + 1], and the last entry equals the corner count 13.
    EXPECT_EQ(a.starts, (QVector<int>{0, 3, 7, 10, 13}));
    // -1 marks a face that no group or material line precedes.
    EXPECT_EQ(a.polygroupIndices, (QVector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(a.materialIndices, (QVector<int>{-1, -1, -1, -1}));
}

TEST(ObjReaderTest, RelativeIndicesCountFromEndOfWholeFile)
{
    QString text;
    for (int i = 0; i < 3; ++i)
        text += "v 0 0 0\nvt 0 0\n";
    // Seven more vertices follow this face, so its negative vertex indices can be resolved only
    // once the whole text has been read.
    text += "f -1/-1 -2/-2 -3/-3\n";
    for (int i = 0; i < 7; ++i)
        text += "v 1 1 1\n";
    ReadArrays a;
    ASSERT_TRUE(a.read(text));
    // With 3 + 7 = 10 vertices, -1 means 10 - 1 = 9. Only 3 texture coordinates exist, so there -1
    // means 2.
    EXPECT_EQ(a.vertexIndices, (QVector<int>{9, 8, 7}));
    EXPECT_EQ(a.texIndices, (QVector<int>{2, 1, 0}));
}

TEST(ObjReaderTest, GroupsMaterialsAndLibrary)
{
    ReadArrays a;
    ASSERT_TRUE(a.read("v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                       "f 1 2 3\n"
                       "g a extra\nusemtl red\nf 1 2 3\n"
                       "g b\nf 1 2 3\n"
                       "g\n"
                       "g a\nusemtl blue\nf 1 2 3\n"
                       "usemtl red\nf 1 2 3\n"
                       "mtllib a.mtl b.mtl\nmtllib c.mtl\n"
                       "g\ta\n"));
    // Only the first word after g names the group, so "extra" is absent. Names are listed in order
    // of first use.
    EXPECT_EQ(a.polygroupNames, (QVector<QString>{"a", "b"}));
    // The fourth and fifth faces come after "g a" is given again and reuse index 0 instead of
    // adding a second entry.
    EXPECT_EQ(a.polygroupIndices, (QVector<int>{-1, 0, 1, 0, 0}));
    EXPECT_EQ(a.materialNames, (QVector<QString>{"red", "blue"}));
    // The third face keeps red because a new group does not reset the material. Returning to red
    // after blue gives index 0 again.
    EXPECT_EQ(a.materialIndices, (QVector<int>{-1, 0, 0, 1, 0}));
    EXPECT_EQ(a.materialLibrary, "a.mtl b.mtlc.mtl");
}

TEST(ObjReaderTest, SkipsUnknownAndTabbedLines)
{
    ReadArrays a;
    ASSERT_TRUE(a.read("v\t9 9 9\n"
                       "o object\n"
                       "\n"
                       "v 4 5 6\n"));
    // The tab after v keeps the first line from counting as a vertex, and the object and blank
    // lines add nothing.
    EXPECT_EQ(a.vertices, (QVector<QVector3D>{{4, 5, 6}}));
}

TEST(ObjReaderTest, NonAsciiLinesAreReadWithTheirNames)
{
    ReadArrays a;
    // The accented letter stands once in a trailing comment and once in a group name. The plain
    // vertex lines between them show that reading goes on normally after such a line.
    ASSERT_TRUE(a.read(QString::fromUtf8("v 1 2 3 # \u00e9\n"
                                         "v 4 5 6\n"
                                         "v 7 8 9\n"
                                         "g t\u00eate\n"
                                         "f 1 2 3\n")));
    EXPECT_EQ(a.vertices, (QVector<QVector3D>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(a.polygroupNames, QVector<QString>{QString::fromUtf8("t\u00eate")});
}

TEST(ObjReaderTest, OverlongFaceLineKeepsEveryCorner)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("v %1 0 0\n").arg(i);
    text += "f";
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral(" %1").arg(i + 1);
    ReadArrays a;
    ASSERT_TRUE(a.read(text + "\n"));
    // All 200 corners must form a single polygon. ASSERT is used because first() and last() below
    // need a non-empty array.
    ASSERT_EQ(a.sizes, QVector<int>{200});
    EXPECT_EQ(a.vertexIndices.first(), 0);
    EXPECT_EQ(a.vertexIndices.last(), 199);
}

TEST(ObjReaderTest, MalformedLinesFailWithTheirLineNumber)
{
    const struct
    {
        QString text;
        QString error;
    } cases[] = {
        {"v 1 2\n", "Wrong vertex coordinate in line 0"},
        {"v 1 2 3\nvt 1\n", "Wrong texture coordinate in line 1"},
        {"v 1 2 3\n\nf 1 1\n", "Wrong face in line 2"},
        {"v 1 2 3\nf 0 1 1\n", "Wrong vertex index in line 1"},
        {"v 1 2 3\nf 1 /1 1\n", "Wrong vertex index in line 1"},
        {"usemtl\n", "Wrong material specification in line: 0"},
        {"# x\nmtllib\n", "Wrong material library specification in line: 1"},
        {"v 1 2 3\nv nan 0 0\n", "Vertex coordinate is not a finite number in line 1"},
        {"v 1 2 3\nv 1 2 3\nv 0 0 -1e39\n", "Vertex coordinate is not a finite number in line 2"},
        {"vt Inf 0\n", "Texture coordinate is not a finite number in line 0"},
    };
    for (const auto& c : cases) {
        ReadArrays a;
        EXPECT_FALSE(a.read(c.text)) << c.text.toStdString();
        EXPECT_EQ(a.error, c.error);
    }
}

// Both corner arrays are walked with the same polygon starts, so texture
// indices are read for every corner or for none.
TEST(ObjReaderTest, TextureIndicesOnSomeCornersOnlyAreRefused)
{
    const QString triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n";
    // A corner such as 1//1 has a normal but no texture index, so it may be mixed with plain
    // corners but not with 1/1.
    const struct
    {
        QString faces;
        bool ok;
        QString error;
    } cases[] = {
        {"f 1 2 3\nf 1//1 2//1 3//1\n", true, ""},
        {"f 1/1 2/1 3/1\nf 1/1/1 2/1/1 3/1/1\n", true, ""},
        {"f 1/1 2 3\n", false, "Texture coordinates are given for some face corners only, in line 4"},
        {"f 1 2 3/1\n", false, "Texture coordinates are given for some face corners only, in line 4"},
        {"f 1/1 2/1 3/1\nf 1 2 3\n", false, "Texture coordinates are given for some face corners only, in line 5"},
        {"f 1//1 2//1 3//1\nf 1/1 2/1 3/1\n", false,
         "Texture coordinates are given for some face corners only, in line 5"},
    };
    for (const auto& c : cases) {
        ReadArrays a;
        EXPECT_EQ(a.read(triangle + c.faces), c.ok) << c.faces.toStdString();
        EXPECT_EQ(a.error, c.error);
        if (c.ok) {
            // The first accepted case leaves texIndices empty, the second gives one entry for each
            // of its six corners.
            EXPECT_TRUE(a.texIndices.isEmpty() || a.texIndices.size() == a.vertexIndices.size());
        }
    }
}

TEST(ObjReaderTest, FailureKeepsWhatWasReadBefore)
{
    ReadArrays a;
    // The third vertex line lacks two coordinates. The two vertices before it stay in the array
    // although the read fails.
    EXPECT_FALSE(a.read("v 1 2 3\nv 4 5 6\nv 7\n"));
    EXPECT_EQ(a.vertices.size(), 2);
}

TEST(ObjReaderTest, MissingFileFailsWithItsPath)
{
    QTemporaryDir dir;
    // Nothing is created under this name in the new directory, so the path cannot exist.
    const QString path = dir.filePath("missing.obj");
    ReadArrays a;
    EXPECT_FALSE(readObjFile(path, a.vertices, a.texCoords, a.vertexIndices, a.texIndices, a.starts, a.sizes,
                             a.polygroupIndices, a.polygroupNames, a.materialIndices, a.materialNames,
                             a.materialLibrary, a.error, false));
    EXPECT_EQ(a.error, "Can not load file: " + path);
}

// Opening a FIFO for reading waits for a writer; the reader must refuse it
// instead. Should it wait after all, a writer is opened to end the wait so
// that the test fails instead of hanging.
TEST(ObjReaderTest, FifoAndDirectoryAreRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo.obj");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, dir.path()}) {
        // The read runs on its own thread so that the wait below can time out. Without
        // std::launch::async the call might be deferred, and wait_for would then return at once
        // without running it.
        auto read = std::async(std::launch::async, [path] {
            ReadArrays a;
            const bool ok = readObjFile(path, a.vertices, a.texCoords, a.vertexIndices, a.texIndices, a.starts, a.sizes,
                                        a.polygroupIndices, a.polygroupNames, a.materialIndices, a.materialNames,
                                        a.materialLibrary, a.error, false);
            return std::make_pair(ok, a.error);
        });
        if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the reader waits on " << path.toStdString();
            // O_NONBLOCK keeps this open from waiting in turn: on a FIFO without a reader it fails
            // at once. If the reader is waiting, the open succeeds and releases it, and the close
            // then gives it end of file.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer != -1)
                ::close(writer);
        }
        // get() blocks until the thread is done, which is why a stuck reader has to be released
        // first.
        const auto result = read.get();
        EXPECT_FALSE(result.first) << path.toStdString();
        EXPECT_EQ(result.second.toStdString(), ("Can not load file: " + path + " (not a regular file)").toStdString());
    }
}

TEST(ObjReaderTest, ProgressRunsFromRangeToFinishOnEveryPath)
{
    // The first text reads successfully and the second fails at its short vertex line. Both must
    // report the same start and end.
    for (const QString& text : {QString("v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n"), QString("v 0 0 0\nv 1\n")}) {
        QStringList events;
        ProgressNotifier* n = ProgressNotifier::instance();
        // The lambdas hold references to events, which lives for one loop pass only, so all three
        // connections are cut before the pass ends.
        auto c1 = QObject::connect(n, &ProgressNotifier::rangeChanged, [&](QString t, int lo, int hi) {
            events << QString("range %1 %2 %3").arg(t).arg(lo).arg(hi);
        });
        auto c2 = QObject::connect(n, &ProgressNotifier::valueChanged,
                                   [&](QString t, int v) { events << QString("value %1 %2").arg(t).arg(v); });
        auto c3 = QObject::connect(n, &ProgressNotifier::finished, [&]() { events << "finished"; });
        ReadArrays a;
        // The result is not checked here because the second text is meant to fail.
        a.read(text, true);
        // Runs pending events while the lambdas are still connected.
        QCoreApplication::processEvents();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        QObject::disconnect(c3);
        // Guards the accesses to first(), events[1] and last() below.
        ASSERT_GE(events.size(), 3);
        EXPECT_EQ(events.first(), "range Loading obj file 0 100");
        EXPECT_EQ(events[1], "value Loading obj file 0");
        EXPECT_EQ(events.last(), "finished");
        // Together with the check on the last event, this rules out a second finish signal earlier
        // in the run.
        EXPECT_EQ(events.count("finished"), 1);
    }
    // Without the flag nothing is reported.
    bool any = false;
    auto c = QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::rangeChanged, [&] { any = true; });
    ReadArrays a;
    a.read("v 0 0 0\n", false);
    QCoreApplication::processEvents();
    QObject::disconnect(c);
    EXPECT_FALSE(any);
}

} // namespace
