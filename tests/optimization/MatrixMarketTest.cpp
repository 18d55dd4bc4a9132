/*
 * Checks that a sparse matrix written as Matrix Market text reads back as expected, and that
 * reader and writer refuse bad input without side effects. Each test works in its own temporary
 * directory, which is deleted with its files when the test ends, so the tests share no state.
 * Reads go through a helper that turns a thrown QString into a return value, so a test can check
 * the message and then the outputs. The writer is called directly, and its refusals are caught in
 * the test itself.
 */
#include "optimization/MatrixMarket.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cfloat>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and would not
    // compile in a function that returns one.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // A failure here leaves just this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Compressed rows: the entries of row r are those from rows[r] up to, but not including, rows[r +
// 1], so rows has one element more than the matrix has rows.
struct Matrix
{
    QVector<int> rows;
    QVector<int> columns;
    QVector<float> values;
    // No valid matrix has -1 columns, so a value still at -1 shows that the reader did not set it.
    int columnCount = -1;
};

QString readError(const QString& path, Matrix& m)
{
    try {
        readMatrixMarket(path, m.rows, m.columns, m.values, m.columnCount);
    } catch (const QString& message) {
        return message;
    }
    // An empty string stands for success. An exception of another type is not caught and fails the
    // test.
    return QString();
}

TEST(MatrixMarketTest, WritesTheCoordinateLayoutAndReadsItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.mtx");
    // Indices are zero-based in memory and one-based in the file: row 0 holds column 2, which is
    // written as "1 3 0.5".
    writeMatrixMarket(path, {0, 1, 2}, {2, 0}, {0.5f, -1.0f}, 3);
    EXPECT_EQ(readAll(path), QByteArray("%%MatrixMarket matrix coordinate real general\n2 3 2\n1 3 0.5\n2 1 -1\n"));
    Matrix m;
    ASSERT_EQ(readError(path, m), QString());
    EXPECT_EQ(m.rows, (QVector<int>{0, 1, 2}));
    EXPECT_EQ(m.columns, (QVector<int>{2, 0}));
    EXPECT_EQ(m.values, (QVector<float>{0.5f, -1.0f}));
    EXPECT_EQ(m.columnCount, 3);
}

TEST(MatrixMarketTest, EmptyRowsAndSixDigitValuesRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.mtx");
    // Rows 1, 3 and 4 are empty.
    const QVector<int> rows{0, 2, 2, 3, 3, 3};
    writeMatrixMarket(path, rows, {0, 3, 1}, {1234567.0f, 1e-7f, 0.333333343f}, 4);
    Matrix m;
    ASSERT_EQ(readError(path, m), QString());
    EXPECT_EQ(m.rows, rows);
    EXPECT_EQ(m.columns, (QVector<int>{0, 3, 1}));
    // Values keep six significant digits in the file, so 1234567 comes back as 1234570; these are
    // not the numbers passed in.
    EXPECT_EQ(m.values, (QVector<float>{1234570.0f, 1e-7f, 0.333333f}));
}

TEST(MatrixMarketTest, CommentsAndWideSizeLineAreAccepted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.mtx");
    writeText(path, "%%MatrixMarket matrix coordinate real general\n% a comment\n%another\n2   2  1\n2 2 4.5\n");
    Matrix m;
    ASSERT_EQ(readError(path, m), QString());
    // The single entry lies in the second row, so the first is empty and its two pointers are both
    // 0.
    EXPECT_EQ(m.rows, (QVector<int>{0, 0, 1}));
    EXPECT_EQ(m.columns, QVector<int>{1});
    EXPECT_EQ(m.values, QVector<float>{4.5f});
}

TEST(MatrixMarketTest, ValuesUpToTheLargestFloatAreRead)
{
    // Decimal spellings and the float each rounds to.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        {"3.4028235e38", FLT_MAX}, // the usual spelling, a little above the largest float
        {"-3.4028235e38", -FLT_MAX},  {"3.40282347e+38", FLT_MAX},
        {"3.4028235677e38", FLT_MAX}, // just below halfway to 2^128
        {"1.17549435e-38", FLT_MIN},  {"0.1", 0.1f},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("m.mtx");
    for (const auto& c : cases) {
        writeText(path, QByteArray("%%MatrixMarket matrix coordinate real general\n1 1 1\n1 1 ") + c.text + "\n");
        Matrix m;
        ASSERT_EQ(readError(path, m), QString()) << c.text;
        EXPECT_EQ(m.values, QVector<float>{c.value}) << c.text;
    }
}

TEST(MatrixMarketTest, OnlyRegularFilesAreRead)
{
    // A FIFO without a writer would block an open for ever: the reader must
    // refuse it without opening it for reading.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("m.mtx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Matrix m;
    EXPECT_EQ(readError(fifo, m), QStringLiteral("Cannot open %1. Reason: not a regular file").arg(fifo));
    // A directory is not a regular file either.
    EXPECT_TRUE(readError(dir.path(), m).startsWith("Cannot open "));
    EXPECT_TRUE(m.rows.isEmpty() && m.values.isEmpty());
}

TEST(MatrixMarketTest, MalformedFilesAreRefusedWithOutputsUntouched)
{
    const QByteArray header = "%%MatrixMarket matrix coordinate real general\n";
    struct Case
    {
        QByteArray text;
        const char* messagePart;
    };
    // The first two texts spell out their own header, one with a trailing space and one with a
    // capital M. For -2147483648, the smallest int, subtracting 1 to get a zero-based index would
    // overflow. -3.4028236e38 lies just past halfway to -2^128, so it rounds beyond the largest
    // float, while 3.4028235677e38 in the test above still rounds to it.
    const Case cases[] = {
        {"%%MatrixMarket matrix coordinate real general \n1 1 0\n", "bad mtx header"},
        {"%%MatrixMarket Matrix coordinate real general\n1 1 0\n", "bad mtx header"},
        {header + "2 2\n", "three numbers"},
        {header + "\n1 1 1\n1 1 1\n", "three numbers"},
        {header + "-1 2 0\n", "row count"},
        {header + "2000000000 2000000000 3\n", "too large"},
        {header + "2 2 1000000000\n1 1 1\n", "do not fit"},
        {header + "2 2 2\n1 1 1\n", "1 entries read, 2 declared"},
        {header + "2 2 1\n1 1 1\n2 2 2\n", "more than the declared"},
        {header + "2 2 1\n3 1 1\n", "outside the matrix"},
        {header + "2 2 1\n1 0 1\n", "outside the matrix"},
        {header + "2 2 1\n-2147483648 1 1\n", "outside the matrix"},
        {header + "2 2 1\n1 -2147483648 1\n", "outside the matrix"},
        {header + "2 2 2\n2 1 1\n1 1 1\n", "out of row order"},
        {header + "2 2 1\n1 x 1\n", "not three numbers"},
        {header + "2 2 1\n1 1\n", "three fields"},
        {header + "1 1 1\n1 1 1e39\n", "not a finite single-precision number"},
        {header + "1 1 1\n1 1 -3.4028236e38\n", "not a finite single-precision number"},
        {header + "1 1 1\n1 1 1e400\n", "1 1 1e400"},
        {header + "1 1 1\n1 1 nan\n", "value nan is not a finite single-precision number"},
        {header + "1 1 1\n1 1 inf\n", "value inf is not a finite single-precision number"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.mtx");
    for (const Case& c : cases) {
        writeText(path, c.text);
        // Fresh for each case, so that the checks below compare with the initial state and not
        // with what an earlier case left.
        Matrix m;
        const QString message = readError(path, m);
        EXPECT_TRUE(message.contains(c.messagePart)) << c.text.toStdString() << " -> " << message.toStdString();
        EXPECT_TRUE(m.rows.isEmpty() && m.columns.isEmpty() && m.values.isEmpty());
        EXPECT_EQ(m.columnCount, -1);
    }
    Matrix m;
    EXPECT_TRUE(readError(dir.filePath("missing.mtx"), m).startsWith("Cannot open "));
}

TEST(MatrixMarketTest, WriterRefusesInconsistentArraysAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.mtx");
    // Known content, to show that a refused write does not truncate or replace an existing file.
    writeText(path, "old");
    struct Case
    {
        QVector<int> rows;
        QVector<int> columns;
        QVector<float> values;
        int columnCount;
    };
    // In the last case the final pointer matches the one entry, but the pointers fall from 2 to 1,
    // so checking the last pointer alone would not catch it.
    const Case bad[] = {
        {{0, 2}, {0}, {1.0f}, 1}, // last row pointer beyond the entries
        {{0, 1}, {0}, {}, 1},     // a value missing
        {{0, 1}, {5}, {1.0f}, 2}, // column outside the matrix
        {{}, {}, {}, 0},          // no row pointers at all
        {{0, 2, 1}, {0}, {1.0f}, 1},
    };
    for (const Case& c : bad) {
        bool thrown = false;
        try {
            writeMatrixMarket(path, c.rows, c.columns, c.values, c.columnCount);
        } catch (const QString&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(readAll(path), QByteArray("old"));
    }
    bool thrown = false;
    try {
        // A single row pointer of 0 describes a consistent matrix without rows, so the missing
        // folder is what makes this call fail.
        writeMatrixMarket(dir.filePath("no/folder/m.mtx"), {0}, {}, {}, 0);
    } catch (const QString& message) {
        // A refusal for another reason leaves the flag false and fails the test.
        thrown = message.startsWith("Cannot open ");
    }
    EXPECT_TRUE(thrown);
}

} // namespace
