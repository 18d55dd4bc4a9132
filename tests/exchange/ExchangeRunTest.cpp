// The headless data path end to end, as the host sees it: the sample tool writes a host
// exchange set-up, the run tool wraps the base mesh and writes it back. Both tools run as
// child processes; the files are checked byte by byte and against a brute-force distance
// to the scan's triangles.
#include "mesh/GoZMeshData.h"
#include "tests/support/GoZResultChecks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVector3D>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>

namespace {

const char* const kMakeSample = ORLIM_MAKE_SAMPLE_TOOL;
const char* const kExchangeRun = ORLIM_EXCHANGE_RUN_TOOL;

struct ProcessResult
{
    int exitCode = -1;
    QString output;
};

class ExchangeRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Tiny meshes: the run stays a matter of seconds under the sanitizers.
        const ProcessResult made =
            runTool(kMakeSample, {"--out", m_dir.path(), "--base-divisions", "3", "--scan-divisions", "6"});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        ASSERT_TRUE(testbytes::writeFile(paramsPath(), R"({"nSubdivisions": 2, "nICPIterations": 2,
            "nUsualLevMarIters": 5, "nEndLevMarIters": 10})"));
    }

    ProcessResult runTool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Crash dumps of the child go below the test's folder, not the user's.
        environment.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        ProcessResult result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            result.output = "did not finish";
            return result;
        }
        result.output = QString::fromLocal8Bit(process.readAll());
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    ProcessResult runExchange() { return runTool(kExchangeRun, {"--app-dir", appFolder(), "--params", paramsPath()}); }

    // A marker left by an earlier run must not survive a failed one, and the host's base
    // mesh file must be exactly as before.
    void expectFailedRunLeavesHostFiles(int exitCode, const char* message)
    {
        ASSERT_TRUE(testbytes::writeFile(importPath(), QByteArray()));
        const QByteArray baseBefore = testbytes::readFile(basePath());

        const ProcessResult run = runExchange();
        EXPECT_EQ(run.exitCode, exitCode) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(message)) << run.output.toStdString();
        EXPECT_FALSE(QFile::exists(importPath()));
        EXPECT_EQ(testbytes::readFile(basePath()), baseBefore);
    }

    // A run that succeeds creates the marker and rewrites only the vertex chunk of the
    // host's base mesh file, as it was before the run.
    void expectWrappedRun(QString* output = nullptr)
    {
        const QByteArray before = testbytes::readFile(basePath());
        const ProcessResult run = runExchange();
        if (output)
            *output = run.output;
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(QFile::exists(importPath()));
        testbytes::expectWrappedWithOtherChunksAsRead(before, testbytes::readFile(basePath()),
                                                      testbytes::readFile(scanPath()));
    }

    QString appFolder() const { return m_dir.filePath("app"); }
    QString basePath() const { return m_dir.filePath("exchange/Base.GoZ"); }
    QString scanPath() const { return m_dir.filePath("exchange/Scan.GoZ"); }
    QString importPath() const { return m_dir.filePath("app/import"); }
    QString paramsPath() const { return m_dir.filePath("wrapping.json"); }

    QTemporaryDir m_dir;
};

// The progress lines name each level's steps: a line per level and per tenth of
// the range (the short sample's levels take less than the seconds between the
// lines of sub-steps), and the wrapping's own time at its end.
TEST_F(ExchangeRunTest, WrapsBaseOntoScanAndRewritesOnlyTheVertexChunk)
{
    QString output;
    expectWrappedRun(&output);
    const QStringList lines = output.split('\n');
    // 2 levels of 2 rounds: a quarter of the range per round, so the second round of each
    // level passes a tenth.
    for (const char* line :
         {"Wrapping (subdivision 1 of 2): starting (0%)", "Wrapping (subdivision 2 of 2): starting (50%)"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << output.toStdString();
    for (const char* round :
         {"Wrapping (subdivision 1 of 2): round 2 of 2", "Wrapping (subdivision 2 of 2): round 2 of 2"})
        EXPECT_FALSE(lines.filter(QRegularExpression("^" + QRegularExpression::escape(round))).isEmpty())
            << round << "\n"
            << output.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^Wrapping done in [0-9]+\\.[0-9] s$")).size(), 1)
        << output.toStdString();
}

// The sample tool writes a set-up from two OBJ meshes: the base's vertices mapped by the
// row-major matrix, a triangle's fourth slot empty, a quad as it is, a pentagon as a fan
// of three triangles; the scan as read.
TEST_F(ExchangeRunTest, SampleToolWritesObjMeshesAsASetUp)
{
    const QString base = m_dir.filePath("base.obj");
    const QString scan = m_dir.filePath("scan.obj");
    const QString matrix = m_dir.filePath("matrix.json");
    ASSERT_TRUE(testbytes::writeFile(base, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 3 1 0\n"
                                           "f 1 2 3\nf 1 2 3 4\nf 2 5 6 7 3\n"));
    ASSERT_TRUE(testbytes::writeFile(scan, "v 0 0 1\nv 1 0 1\nv 0 1 1\nf 1 2 3\n"));
    // x' = 2x + 1, y' = 2y + 2, z' = 2z + 3
    ASSERT_TRUE(testbytes::writeFile(matrix, "[[2, 0, 0, 1], [0, 2, 0, 2], [0, 0, 2, 3], [0, 0, 0, 1]]"));
    const QString out = m_dir.filePath("objs");
    const ProcessResult made =
        runTool(kMakeSample, {"--out", out, "--base-obj", base, "--scan-obj", scan, "--base-matrix", matrix});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    GoZMeshData written;
    ASSERT_TRUE(written.load(QString(out + "/exchange/Base.GoZ").toUtf8().constData()));
    EXPECT_EQ(written.vertices, (std::vector<float>{1, 2, 3, 3, 2, 3, 3, 4, 3, 1, 4, 3, 5, 2, 3, 5, 4, 3, 7, 4, 3}));
    EXPECT_EQ(written.faceCount, 5);
    EXPECT_EQ(written.faces, (std::vector<int32_t>{0, 1, 2, -1, 0, 1, 2, 3, 1, 4, 5, -1, 1, 5, 6, -1, 1, 6, 2, -1}));
    ASSERT_TRUE(written.load(QString(out + "/exchange/Scan.GoZ").toUtf8().constData()));
    EXPECT_EQ(written.vertices, (std::vector<float>{0, 0, 1, 1, 0, 1, 0, 1, 1}));
    EXPECT_EQ(written.faces, (std::vector<int32_t>{0, 1, 2, -1}));
    EXPECT_EQ(testbytes::readFile(out + "/app/TempDirPath.txt"), QString(out + "/exchange/\n").toUtf8());

    // A matrix of three rows is refused before anything is written.
    ASSERT_TRUE(testbytes::writeFile(matrix, "[[2, 0, 0, 1], [0, 2, 0, 2], [0, 0, 2, 3]]"));
    const QString refusedOut = m_dir.filePath("refused");
    const ProcessResult refused =
        runTool(kMakeSample, {"--out", refusedOut, "--base-obj", base, "--scan-obj", scan, "--base-matrix", matrix});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.output.contains("expected a row-major 4x4 matrix")) << refused.output.toStdString();
    EXPECT_FALSE(QDir(refusedOut).exists());
}

// The load splits the edges of a face given twice, so the mesh that is wrapped has more
// vertices than the host's file; the result still goes back in the host's numbering.
TEST_F(ExchangeRunTest, RepairedBaseIsWrittenBackInTheHostsNumbering)
{
    GoZMeshData record;
    ASSERT_TRUE(record.load(basePath().toUtf8().constData()));
    record.faces.insert(record.faces.end(), record.faces.begin(), record.faces.begin() + 4);
    record.uvs.insert(record.uvs.end(), record.uvs.begin(), record.uvs.begin() + 8);
    record.polygroups.push_back(record.polygroups.front());
    ++record.faceCount;
    ASSERT_TRUE(record.save(basePath().toUtf8().constData()));
    expectWrappedRun();
}

TEST_F(ExchangeRunTest, FailedWrappingWritesNothing)
{
    ASSERT_TRUE(testbytes::writeFile(paramsPath(), R"({"nNodesToUse": 0})"));
    expectFailedRunLeavesHostFiles(2, "Wrapping failed:");
}

TEST_F(ExchangeRunTest, ScanAwayFromBaseIsRefusedBeforeWrapping)
{
    GoZMeshData record;
    ASSERT_TRUE(record.load(scanPath().toUtf8().constData()));
    for (size_t i = 0; i < record.vertices.size(); i += 3)
        record.vertices[i] += 10.0f;
    ASSERT_TRUE(record.save(scanPath().toUtf8().constData()));
    expectFailedRunLeavesHostFiles(2, "The basemesh and reference have no intersections");
}

// The repair drops every polygon that repeats a vertex; with none left the run
// must say so instead of blaming the scan's position.
TEST_F(ExchangeRunTest, BaseWithoutAValidPolygonIsRefusedBeforeWrapping)
{
    GoZMeshData record;
    ASSERT_TRUE(record.load(basePath().toUtf8().constData()));
    const size_t perFace = size_t(goZIndicesPerFace(record.faceTag));
    ASSERT_GT(perFace, 0u);
    for (size_t f = 0; f + perFace <= record.faces.size(); f += perFace)
        record.faces[f + 1] = record.faces[f];
    ASSERT_TRUE(record.save(basePath().toUtf8().constData()));
    expectFailedRunLeavesHostFiles(2, "The basemesh has no valid polygon");
}

struct BrokenSetUp
{
    const char* name;
    const char* file; // below the sample folder
    int keptBytes;    // -1 removes the file
    int exitCode;
    const char* message;
};

void PrintTo(const BrokenSetUp& broken, std::ostream* out)
{
    *out << broken.name;
}

class ExchangeRunFailureTest : public ExchangeRunTest, public ::testing::WithParamInterface<BrokenSetUp>
{};

TEST_P(ExchangeRunFailureTest, LeavesBaseFileAsReadAndCreatesNoImport)
{
    const BrokenSetUp& broken = GetParam();
    const QString path = m_dir.filePath(broken.file);
    if (broken.keptBytes < 0) {
        ASSERT_TRUE(QFile::remove(path));
    } else {
        ASSERT_TRUE(testbytes::writeFile(path, testbytes::readFile(path).left(broken.keptBytes)));
    }
    expectFailedRunLeavesHostFiles(broken.exitCode, broken.message);
}

INSTANTIATE_TEST_SUITE_P(
    BrokenHostFiles, ExchangeRunFailureTest,
    ::testing::Values(
        BrokenSetUp{"DamagedScan", "exchange/Scan.GoZ", 200, 1, "Mesh file is corrupted or could not be read:"},
        BrokenSetUp{"DamagedBase", "exchange/Base.GoZ", 200, 1, "Mesh file is corrupted or could not be read:"},
        BrokenSetUp{"MissingScan", "exchange/Scan.GoZ", -1, 1, "Cannot find mesh file:"},
        BrokenSetUp{"MissingSubtools", "app/subtools.txt", -1, 1, "Cannot open file:"},
        BrokenSetUp{"OneSubtool", "app/subtools.txt", 248, 1, "2 subtools are needed to use Orlim"}),
    [](const ::testing::TestParamInfo<BrokenSetUp>& info) { return std::string(info.param.name); });

} // namespace
