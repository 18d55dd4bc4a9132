// The headless wrapping harness refuses input files it cannot read as meant,
// naming the file, instead of reading them as something else: it runs as a
// child process on a tiny mesh pair and bad exclusion or alignment files.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

#if defined(ORLIM_WRAP_BENCH_TOOL)
// Path of the harness program, set by the build. Without it the pointer is null and the test skips
// itself.
const char* const kWrapBench = ORLIM_WRAP_BENCH_TOOL;
#else
const char* const kWrapBench = nullptr;
#endif

// True only if the file opened and took every byte. The file is closed on return, so the child
// process finds the full text.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// One run of the harness: the contents of its optional files and the complaint expected in its
// output.
struct BadFile
{
    const char* name;
    const char* alignment; // nullptr: option not given
    const char* exclusion;
    const char* culprit; // the file the message must name
    const char* message;
};

TEST(WrapBenchInput, BadExclusionAndAlignmentFilesAreRefusedNamingTheFile)
{
    if (!kWrapBench)
        GTEST_SKIP() << "the harness is built with the benchmarks only";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Four vertices, so valid exclusion indices are 0 to 3 and the case with index 4 is the first
    // one past the end.
    const QByteArray tetrahedron = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    ASSERT_TRUE(writeText(dir.filePath("base.obj"), tetrahedron));
    ASSERT_TRUE(writeText(dir.filePath("scan.obj"), tetrahedron));
    const char* const rows = "[[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]]";
    // Several bad matrices still hold sixteen values, so counting them is not enough: the ragged
    // rows have 5 + 3 + 4 + 4, and the mixed form three rows of four plus four loose numbers.
    const BadFile cases[] = {
        {"exclusion as an object", nullptr, "{\"vertices\": [0, 1]}", "exclude.json",
         "expected an array of base vertex indices"},
        {"exclusion entry that is not a number", nullptr, "[1, \"x\"]", "exclude.json",
         "\"x\" is not a base vertex index"},
        {"exclusion entry that is a list", nullptr, "[[2]]", "exclude.json", "[2] is not a base vertex index"},
        {"exclusion index past the vertices", nullptr, "[4]", "exclude.json", "4 is not a base vertex index"},
        {"ragged rows adding up to sixteen", "[[1,0,0,0,0],[1,0,0],[0,0,1,0],[0,0,0,1]]", nullptr, "alignment.json",
         "expected a row-major 4x4 matrix"},
        {"rows mixed with numbers", "[[1,0,0,0],[0,1,0,0],[0,0,1,0],0,0,0,1]", nullptr, "alignment.json",
         "expected a row-major 4x4 matrix"},
        {"a value that is not a number", "[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,\"1\"]", nullptr, "alignment.json",
         "expected a row-major 4x4 matrix"},
        {"a matrix as an object", "{\"rows\": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]}", nullptr, "alignment.json",
         "expected a row-major 4x4 matrix"},
        // Read in full before the exclusion: the message names the exclusion.
        {"rows are a valid matrix", rows, "[\"x\"]", "exclude.json", "\"x\" is not a base vertex index"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is shared by all cases; an output left by an earlier one would spoil the
        // check that nothing was written.
        QFile::remove(dir.filePath("out.obj"));
        QStringList arguments{"--base", dir.filePath("base.obj"), "--scan",   dir.filePath("scan.obj"),
                              "--out",  dir.filePath("out.obj"),  "--report", dir.filePath("report.json")};
        // A file left by an earlier case does no harm, because the harness is told of it only when
        // this case passes the option.
        if (c.alignment) {
            ASSERT_TRUE(writeText(dir.filePath("alignment.json"), c.alignment));
            arguments << "--alignment" << dir.filePath("alignment.json");
        }
        if (c.exclusion) {
            ASSERT_TRUE(writeText(dir.filePath("exclude.json"), c.exclusion));
            arguments << "--exclude" << dir.filePath("exclude.json");
        }
        QProcess process;
        // Joins standard output and error, so the message is found whichever of them the harness
        // writes to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kWrapBench, arguments);
        // Also fails when the program cannot be started. The limit is one minute per case.
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(process.readAll());
        EXPECT_EQ(process.exitCode(), 1) << output.toStdString();
        // The message has to begin with the full path of the file at fault, as in
        // "<directory>/exclude.json: [2] is not a base vertex index".
        EXPECT_TRUE(output.contains(dir.filePath(c.culprit) + ": " + c.message)) << output.toStdString();
        // A refused run must stop before it writes a result.
        EXPECT_FALSE(QFile::exists(dir.filePath("out.obj")));
    }
}

} // namespace
