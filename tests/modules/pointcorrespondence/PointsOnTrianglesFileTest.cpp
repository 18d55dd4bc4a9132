/*
 * Covers writing point lists as JSON text, reading them back and refusing damaged input. Save,
 * load and parse return a success flag and take an error text to fill; where reading fails, the
 * tests also check that the caller's list is left as it was. Tests that need files work in a
 * temporary folder that goes away with the test, while others pass text straight to the parser.
 * The last test changes limits of the whole process and has to put them back before it checks the
 * outcome.
 */
#include "modules/pointcorrespondence/PointsOnTrianglesFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

using Velm::VPointOnTriangle;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker text keeps a file that cannot be opened distinct from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

} // namespace

TEST(PointsOnTrianglesFile, WritesCompactJsonInListOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("points.txt");
    QString error;
    ASSERT_TRUE(Velm::savePointsOnTriangles(path, {{12, 0.25f, 0.5f}, {40, 0.0f, 1.0f}}, error));
    EXPECT_EQ(readAll(path), QByteArray("[[12,0.25,0.5],[40,0,1]]"));

    // Goes to the same path as the longer list before, so nothing of that text may remain.
    ASSERT_TRUE(Velm::savePointsOnTriangles(path, {}, error));
    EXPECT_EQ(readAll(path), QByteArray("[]"));
    QVector<VPointOnTriangle> read;
    ASSERT_TRUE(Velm::loadPointsOnTriangles(path, read, error));
    EXPECT_TRUE(read.isEmpty());
}

TEST(PointsOnTrianglesFile, RoundTripGivesBackTheExactFloats)
{
    const float third = 1.0f / 3.0f;
    // One third has no short decimal form: cut to six digits it would come back as another float.
    // The third point's weights add up to just under 1, the fourth takes the floats next to 0.5 on
    // both sides, and the last index is the largest int.
    const QVector<VPointOnTriangle> points{
        {0, third, third},
        {7, 0.1f, 0.7f},
        {123456789, 1e-8f, std::nextafter(1.0f, 0.0f) - 1e-8f},
        {2, std::nextafter(0.5f, 1.0f), std::nextafter(0.5f, 0.0f)},
        {std::numeric_limits<int>::max(), 0.0f, 0.0f},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("points.txt");
    QString error;
    ASSERT_TRUE(Velm::savePointsOnTriangles(path, points, error));
    QVector<VPointOnTriangle> read;
    ASSERT_TRUE(Velm::loadPointsOnTriangles(path, read, error)) << error.toStdString();
    // Stops the test here on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(read.size(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        EXPECT_EQ(read[i].triangleIndex, points[i].triangleIndex) << i;
        // Bit-exact, not merely close.
        EXPECT_EQ(read[i].u, points[i].u) << i;
        EXPECT_EQ(read[i].v, points[i].v) << i;
    }
}

TEST(PointsOnTrianglesFile, ReadsAnyJsonLayout)
{
    QVector<VPointOnTriangle> read;
    QString error;
    ASSERT_TRUE(Velm::parsePointsOnTrianglesJson(" [\n  [ 3 , 0.5,\t0.25 ] ,\r\n[4,1e-1,0]\n]\n", read, error));
    EXPECT_EQ(read, (QVector<VPointOnTriangle>{{3, 0.5f, 0.25f}, {4, 0.1f, 0.0f}}));
}

TEST(PointsOnTrianglesFile, DamagedDocumentsAreRefusedAndTheListKept)
{
    struct Case
    {
        const char* contents;
        // Points are counted from 0 in the message, so trouble in the second entry reads "Point
        // 1".
        QString error;
    };
    // 2147483648 is one more than the largest int. In the case with 0.6 twice each weight is in
    // range by itself, but their sum is 1.2.
    const Case cases[] = {
        {"{\"points\":[]}", "Json document is not an array"},
        {"[1]", "Point 0 is not a Json array"},
        {"[[3,0.5]]", "Point 0 contains invalid number of elements"},
        {"[[3,0.5,0.1,0]]", "Point 0 contains invalid number of elements"},
        {"[[1,0.2,0.2],[\"4\",0.2,0.2]]", "Point 1 triangle index is not a number"},
        {"[[null,0.2,0.2]]", "Point 0 triangle index is not a number"},
        {"[[1,true,0.2]]", "Point 0 u-coordinate is not a number"},
        {"[[1,0.2,[0.2]]]", "Point 0 v-coordinate is not a number"},
        {"[[1,0.2,{}]]", "Point 0 v-coordinate is not a number"},
        // A triangle index that is not a whole number within int would name
        // another triangle than the one saved.
        {"[[2.5,0.1,0.1]]", "Point 0 triangle index is not a valid index"},
        {"[[1,0,0],[-1,0.1,0.1]]", "Point 1 triangle index is not a valid index"},
        {"[[2147483648,0.1,0.1]]", "Point 0 triangle index is not a valid index"},
        {"[[1e300,0.1,0.1]]", "Point 0 triangle index is not a valid index"},
        // Weights off the triangle.
        {"[[1,-0.01,0.5]]", "Point 0 barycentric coordinates are out of range"},
        {"[[1,0.5,1.2]]", "Point 0 barycentric coordinates are out of range"},
        {"[[1,0.6,0.6]]", "Point 0 barycentric coordinates are out of range"},
        {"[[1,1e300,0]]", "Point 0 barycentric coordinates are out of range"},
    };
    const QVector<VPointOnTriangle> before{{9, 0.25f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        // Each case starts from a new copy, so a list changed by one case cannot affect the next.
        QVector<VPointOnTriangle> points = before;
        QString error;
        EXPECT_FALSE(Velm::parsePointsOnTrianglesJson(c.contents, points, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(points, before);
    }
}

TEST(PointsOnTrianglesFile, WeightsJustOutsideTheTriangleFromRoundingAreKept)
{
    QVector<VPointOnTriangle> points;
    QString error;
    // The second point's weights add up to 1.00001, so the tolerance must cover 0.00001 on the
    // sum. The refused weights in the test above are off by 0.01 or more.
    ASSERT_TRUE(Velm::parsePointsOnTrianglesJson("[[0,-1e-7,1.00000001],[1,0.50001,0.5]]", points, error))
        << error.toStdString();
    EXPECT_EQ(points.size(), 2);
}

TEST(PointsOnTrianglesFile, SyntaxErrorNamesTheParserDescription)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.txt");
    // Ends after a comma, so the outer array is never closed.
    writeAll(path, "[[1,0.2,0.2],");
    QVector<VPointOnTriangle> points;
    QString error;
    EXPECT_FALSE(Velm::loadPointsOnTriangles(path, points, error));
    EXPECT_TRUE(error.startsWith("An error occurred during reading Json file: ")) << error.toStdString();
    // The words after the prefix come from the JSON parser, so the test only asks that there are
    // some.
    EXPECT_GT(error.size(), QString("An error occurred during reading Json file: ").size());
    EXPECT_TRUE(points.isEmpty());
}

TEST(PointsOnTrianglesFile, MissingFileCannotBeRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("absent.txt");
    QVector<VPointOnTriangle> points;
    QString error;
    EXPECT_FALSE(Velm::loadPointsOnTriangles(path, points, error));
    EXPECT_EQ(error, QString("Can not read file \"%1\"").arg(path));
}

TEST(PointsOnTrianglesFile, OnlyRegularFilesAreRead)
{
    // A FIFO without a writer would block an open for ever; the reader must
    // refuse it, and a folder, without waiting and keep the list.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("points.txt");
    // The owner may read and write the FIFO, so a refusal cannot come from missing permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, dir.path()}) {
        QVector<VPointOnTriangle> points{VPointOnTriangle(3, 0.25f, 0.5f)};
        QString error;
        EXPECT_FALSE(Velm::loadPointsOnTriangles(path, points, error));
        EXPECT_EQ(error, QString("Can not read file \"%1\"").arg(path));
        EXPECT_EQ(points.size(), 1);
    }
}

TEST(PointsOnTrianglesFile, UnwritableTargetIsAnErrorNamingTheFile)
{
    QTemporaryDir dir;
    // The parent folder does not exist, and saving must not create it.
    const QString path = dir.filePath("no-such-folder/points.txt");
    QString error;
    EXPECT_FALSE(Velm::savePointsOnTriangles(path, {{1, 0.5f, 0.5f}}, error));
    EXPECT_EQ(error, QString("Can't write the file \"%1\"").arg(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PointsOnTrianglesFile, WriteThatFailsMidwayKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("points.txt");
    QString error;
    ASSERT_TRUE(Velm::savePointsOnTriangles(path, {{1, 0.5f, 0.5f}}, error));
    const QByteArray earlier = readAll(path);

    // A file size limit makes the disk refuse the data part way through.
    QVector<VPointOnTriangle> many(5000, VPointOnTriangle(123456, 0.123456f, 0.654321f));
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers the soft limit only, so the process may raise it again. The 5000 entries need more
    // than 20 characters each, over 100000 bytes in all, far past 4096.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked only after limit and handler are back, since both apply to the whole
    // process.
    const bool saved = Velm::savePointsOnTriangles(path, many, error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(error, QString("Can't write the file \"%1\"").arg(path));
    EXPECT_EQ(readAll(path), earlier);
    // Hidden files are listed too, so a temporary file left behind would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"points.txt"});
}
