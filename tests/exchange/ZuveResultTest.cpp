#include "exchange/ZuveResult.h"

#include "mesh/GoZMeshData.h"
#include "tests/support/GoZFileBytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <limits>

#include <sys/resource.h>

using namespace testbytes;
using VelmPlugin::PluginSharedDataZBrush;

namespace {

// Two triangles meeting only at vertex 0 (a bow tie: the repair splits that vertex),
// an isolated vertex 5 and a triangle repeating vertex 6 (the repair drops it, and
// vertex 6 with it). The repaired mesh therefore numbers its vertices differently and
// has another count than the file.
const QVector<QVector3D> kAsRead = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {5, 5, 5}, {3, 0.5f, 0}};

QByteArray bowTieFile()
{
    QVector<float> xyz;
    for (const QVector3D& p : kAsRead)
        xyz << p.x() << p.y() << p.z();
    GoZFileBytes file;
    file.text(1, "Body")
        .int32s(5001, 1, {7})
        .floats(10001, kAsRead.size(), xyz)
        .int32s(20001, 3, {0, 1, 2, -1, 0, 3, 4, -1, 6, 1, 6, -1})
        .end();
    return file.bytes();
}

// The deformation the test pretends the wizard made: smooth in the position, so the
// two copies of a split vertex move alike.
QVector3D deformed(const QVector3D& p)
{
    return p + QVector3D(0.0f, 0.0f, 1.0f + p.x());
}

class ZuveResultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(writeFile(stem() + ".GoZ", bowTieFile()));
        ASSERT_TRUE(writeFile(m_dir.filePath("Scan.GoZ"), bowTieFile()));
    }
    QString stem() const { return m_dir.filePath("Body"); }

    QTemporaryDir m_dir;
};

TEST_F(ZuveResultTest, RepairedBaseIsWrittenBackInTheFileNumbering)
{
    PluginSharedDataZBrush data(stem(), m_dir.filePath("Scan"), {false, false});
    ASSERT_EQ(data.meshErrorCode(), 0);
    ASSERT_FALSE(data.isBasemeshManifold());
    const QVector<QVector3D> used = data.geometry(0)->vertices;
    ASSERT_NE(used.size(), kAsRead.size());
    QVector<QVector3D> finish;
    for (const QVector3D& p : used)
        finish.append(deformed(p));
    data.setVerticesWrapped(finish, QMatrix4x4());

    const QByteArray before = readFile(stem() + ".GoZ");
    const ZuveSaveResult saved = saveZuveResult(data, stem() + ".GoZ");
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();

    GoZMeshData record;
    ASSERT_TRUE(record.load((stem() + ".GoZ").toUtf8().constData()));
    ASSERT_EQ(record.vertexCount, kAsRead.size());
    for (int v = 0; v < kAsRead.size(); ++v) {
        // Vertices of kept polygons take their own deformation; the two the repair lost
        // (5 and 6) move by the displacement of their nearest repaired vertex.
        QVector3D expected = deformed(kAsRead[v]);
        if (v >= 5) {
            int nearest = -1;
            float best = std::numeric_limits<float>::max();
            for (int u = 0; u < 5; ++u) {
                const float d = (kAsRead[u] - kAsRead[v]).lengthSquared();
                if (d < best) {
                    best = d;
                    nearest = u;
                }
            }
            expected = kAsRead[v] + (deformed(kAsRead[nearest]) - kAsRead[nearest]);
        }
        const QVector3D got(record.vertices[3 * v], record.vertices[3 * v + 1], record.vertices[3 * v + 2]);
        EXPECT_TRUE(qFuzzyCompare(got, expected)) << "vertex " << v;
    }
    const auto chunksBefore = goZChunks(before);
    const auto chunksAfter = goZChunks(readFile(stem() + ".GoZ"));
    ASSERT_EQ(chunksAfter.keys(), chunksBefore.keys());
    for (std::int32_t tag : chunksBefore.keys()) {
        if (tag != 10001) {
            EXPECT_EQ(chunksAfter[tag], chunksBefore[tag]) << "chunk " << tag;
        }
    }
}

TEST_F(ZuveResultTest, ResultOfAnotherLengthIsRefusedAndTheFileKept)
{
    PluginSharedDataZBrush data(stem(), m_dir.filePath("Scan"), {false, false});
    ASSERT_EQ(data.meshErrorCode(), 0);
    const QByteArray before = readFile(stem() + ".GoZ");
    data.setOriginalVertices(data.geometry(0)->vertices);
    EXPECT_FALSE(data.saveResult(stem() + ".GoZ"));
    EXPECT_EQ(readFile(stem() + ".GoZ"), before);
}

TEST_F(ZuveResultTest, ResultThatCannotBeWrittenCompletelyLeavesTheHostFileAsItWas)
{
    PluginSharedDataZBrush data(stem(), m_dir.filePath("Scan"), {false, false});
    ASSERT_EQ(data.meshErrorCode(), 0);
    const QByteArray before = readFile(stem() + ".GoZ");
    ASSERT_GT(before.size(), 100);

    // A full disk, as the file-size limit makes it: every write past 100 bytes fails.
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const rlimit small{100, saved.rlim_max};
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ZuveSaveResult result = saveZuveResult(data, stem() + ".GoZ");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Cannot save result GoZ-file:\n%1").arg(stem() + ".GoZ"));
    EXPECT_EQ(readFile(stem() + ".GoZ"), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Body.GoZ", "Scan.GoZ"}))
        << "nothing half-written is left beside the host's file";
    // Once the disk has room again, the same result saves.
    EXPECT_TRUE(saveZuveResult(data, stem() + ".GoZ").ok);
}

// A base mesh as the host writes it, with two chunks the program does not read: an
// unknown tag behind the vertices (odd length, a header value that is no number) and
// the crease chunk 40002 behind the polygroups, one 32-bit word of flags per face.
QByteArray hostFile(const QVector<QVector3D>& positions, std::initializer_list<std::int32_t> faces)
{
    const int faceCount = int(faces.size()) / 4;
    QVector<float> xyz;
    for (const QVector3D& p : positions)
        xyz << p.x() << p.y() << p.z();
    QByteArray polygroups;
    QByteArray creases;
    for (int f = 0; f < faceCount; ++f) {
        appendUInt16(polygroups, std::uint16_t(3 + f));
        appendInt32(creases, 0x0f >> f);
    }
    float notANumber;
    const std::uint32_t signallingNan = 0x7fa00001u;
    std::memcpy(&notANumber, &signallingNan, 4);
    GoZFileBytes file;
    file.text(1, "Body")
        .int32s(5001, 1, {7})
        .floats(10001, positions.size(), xyz)
        .chunk(61234, 0, "odd", notANumber)
        .int32s(20001, faceCount, faces)
        .chunk(40001, faceCount, polygroups)
        .chunk(40002, faceCount, creases)
        .text(50001, "Tool")
        .end();
    return file.bytes();
}

// The chunks of a file in order, each with its header, up to the end chunk.
QVector<QByteArray> chunkSequence(const QByteArray& file)
{
    QVector<QByteArray> chunks;
    for (int at = 32; at + 16 <= file.size();) {
        const std::int32_t size = int32At(file, at + 4);
        if (int32At(file, at) == 0 || size < 16 || at + size > file.size())
            break;
        chunks.append(file.mid(at, size));
        at += size;
    }
    return chunks;
}

TEST_F(ZuveResultTest, DoneKeepsTheHostsCreasesAndUnknownChunksInTheirPlace)
{
    const struct
    {
        const char* name;
        QVector<QVector3D> positions;
        std::initializer_list<std::int32_t> faces;
    } cases[] = {
        {"manifold base", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, -1, 0, 2, 3, -1}},
        {"base the repair renumbered", kAsRead, {0, 1, 2, -1, 0, 3, 4, -1, 6, 1, 6, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = hostFile(c.positions, c.faces);
        ASSERT_TRUE(writeFile(stem() + ".GoZ", before));
        PluginSharedDataZBrush data(stem(), m_dir.filePath("Scan"), {false, false});
        ASSERT_EQ(data.meshErrorCode(), 0);
        QVector<QVector3D> finish;
        for (const QVector3D& p : data.geometry(0)->vertices)
            finish.append(deformed(p));
        data.setVerticesWrapped(finish, QMatrix4x4());

        const ZuveSaveResult saved = saveZuveResult(data, stem() + ".GoZ");
        ASSERT_TRUE(saved.ok) << saved.message.toStdString();
        const QByteArray after = readFile(stem() + ".GoZ");
        const QVector<QByteArray> chunksBefore = chunkSequence(before);
        const QVector<QByteArray> chunksAfter = chunkSequence(after);
        ASSERT_EQ(chunksAfter.size(), chunksBefore.size());
        for (int i = 0; i < chunksBefore.size(); ++i) {
            if (int32At(chunksBefore[i], 0) == 10001) {
                EXPECT_EQ(chunksAfter[i].left(16), chunksBefore[i].left(16));
                EXPECT_NE(chunksAfter[i], chunksBefore[i]) << "the positions are the result's";
            } else {
                EXPECT_EQ(chunksAfter[i], chunksBefore[i]) << "chunk " << i << ", tag " << int32At(chunksBefore[i], 0);
            }
        }
        if (c.positions != kAsRead) {
            // Without a repair every vertex takes its own deformation: the whole file is
            // the host's layout with the deformed positions.
            QVector<QVector3D> moved;
            for (const QVector3D& p : c.positions)
                moved.append(deformed(p));
            EXPECT_EQ(after, hostFile(moved, c.faces));
        }
    }
}

TEST(TransferByNearestVertexTest, EveryPointMovesLikeItsNearestReference)
{
    const QVector<QVector3D> before = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const QVector<QVector3D> after = {{0, 0, 1}, {10, 0, 2}, {0, 13, 0}};
    const QVector<QVector3D> points = {{1, 1, 0}, {9, -2, 5}, {-1, 8, 0}, {4, 0, 0}};
    const QVector<QVector3D> expected = {{1, 1, 1}, {9, -2, 7}, {-1, 11, 0}, {4, 0, 1}};
    EXPECT_EQ(transferByNearestVertex(points, before, after), expected);
}

} // namespace
