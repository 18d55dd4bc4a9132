/*
 * Checks the diagnostic helpers around the solver: the writer that draws a sparsity pattern as an
 * EPS file, the Jacobian checker and the processor clock. The plot tests build small matrices on
 * the stack, write into a temporary folder and compare the lines that epsLines reads back. The
 * checker tests feed one pair of functions through both storage forms, where a non-null adata
 * pointer plants an error in the column version.
 */
#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm_diagnostics.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Returns a value, so it cannot use ASSERT, which needs a void function; a file that fails to open
// is recorded and yields a single empty line.
QStringList epsLines(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromLatin1(f.readAll()).split('\n');
}

TEST(SplmDiagnosticsTest, IdentityPlotHasItsFrameAndEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("identity.eps");
    int rowPointers[] = {0, 1, 2};
    int columns[] = {0, 1};
    double values[] = {1.0, 1.0};
    // The order is rows, columns, entry count, values, indices, pointers. The arrays live on the
    // stack, so this matrix must not be passed to splm_crsm_free.
    const splm_crsm identity{2, 2, 2, values, columns, rowPointers};
    ASSERT_EQ(splm_crcsm2eps(1, &identity, nullptr, nullptr, 0, path.toUtf8().constData()), 0);
    const QStringList lines = epsLines(path);
    EXPECT_EQ(lines[0], "%!PS-Adobe-2.0 EPSF-2.0");
    EXPECT_EQ(lines[1], "%%Title: " + path);
    EXPECT_EQ(lines[2], "%%Creator: splm ver. 1.3 (December 2011)");
    EXPECT_EQ(lines[3], "%%Nonzero pattern for a 2 x 2 CRS matrix");
    EXPECT_TRUE(lines[4].startsWith("%%CreationDate: "));
    // The square plot is 595 wide and hangs from the page top at 842, so it starts at 842 - 595 =
    // 247. The scale below is 585 / 2 = 292.5 per entry.
    EXPECT_EQ(lines[5], "%%BoundingBox: 0 247 595 842");
    EXPECT_TRUE(lines.contains("4 251 586 586 rectstroke"));
    EXPECT_TRUE(lines.contains("292.5000 292.5000 scale"));
    // Entries are written as row, column and R, counted from 0, and follow one another directly in
    // row order.
    const int first = lines.indexOf("0 0 R");
    ASSERT_GE(first, 0);
    EXPECT_EQ(lines[first + 1], "1 1 R");
    // The split would leave an empty last string after a closing newline, so this also fixes that
    // the file ends right after the trailer.
    EXPECT_EQ(lines.last(), "%%Trailer");
    // A successful write must leave no .part file beside the result.
    EXPECT_FALSE(QFile::exists(path + ".part"));
}

// The boxes fit one cell size, the smaller of 585 / columns and 832 / rows, plus 10 for the
// border. The 1 x 4 matrix gives 146.25 + 10 in height, so its lower edge is near 686; the 4 x 1
// matrix gives 208 + 10 = 218 in width.
TEST(SplmDiagnosticsTest, BoundingBoxFollowsTheShape)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shape.eps");
    // 1 x 4 in compressed columns and 4 x 1 in compressed rows.
    int wideColumns[] = {0, 1, 1, 1, 2};
    int wideRows[] = {0, 0};
    double values[] = {1.0, 2.0};
    const splm_ccsm wide{1, 4, 2, values, wideRows, wideColumns};
    ASSERT_EQ(splm_crcsm2eps_ccs(&wide, nullptr, nullptr, 0, path.toUtf8().constData()), 0);
    QStringList lines = epsLines(path);
    EXPECT_EQ(lines[5], "%%BoundingBox: 0 686 595 842");
    EXPECT_TRUE(lines.contains("0 0 R") && lines.contains("0 3 R"));

    // Row 0 is empty and row 1 holds the only entry, so a swap of rows and columns would show up
    // as 0 1 R.
    int tallRows[] = {0, 0, 1, 1, 1};
    int tallColumns[] = {0};
    const splm_crsm tall{4, 1, 1, values, tallColumns, tallRows};
    ASSERT_EQ(splm_crcsm2eps_crs(&tall, nullptr, nullptr, 0, path.toUtf8().constData()), 0);
    lines = epsLines(path);
    EXPECT_EQ(lines[5], "%%BoundingBox: 0 0 218 842");
    EXPECT_TRUE(lines.contains("1 0 R"));
}

TEST(SplmDiagnosticsTest, BlocksDrawOnlyTheirEntriesInTheirColour)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("blocks.eps");
    // 3 x 3 full matrix in compressed rows.
    int rowPointers[] = {0, 3, 6, 9};
    int columns[] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    double values[9] = {};
    const splm_crsm full{3, 3, 9, values, columns, rowPointers};
    // Four numbers per block: first row, first column, then end row and end column, both
    // exclusive. The first block covers row 0 with columns 0 and 1, the second row 2 with columns
    // 1 and 2.
    const int blocks[] = {0, 0, 1, 2, 2, 1, 3, 3};
    const double colours[] = {1, 0, 0, 0, 0.5, 1};
    ASSERT_EQ(splm_crcsm2eps(1, &full, blocks, colours, 2, path.toUtf8().constData()), 0);
    const QStringList lines = epsLines(path);
    const int red = lines.indexOf("1 0 0 setrgbcolor");
    ASSERT_GE(red, 0);
    // Output goes block by block, with the colour set once before the entries of its block.
    EXPECT_EQ(lines.mid(red + 1, 3), (QStringList{"0 0 R", "0 1 R", "0 0.5 1 setrgbcolor"}));
    EXPECT_EQ(lines.mid(red + 4, 2), (QStringList{"2 1 R", "2 2 R"}));
    EXPECT_FALSE(lines.contains("1 0 R")) << "an entry outside every block is not drawn";
}

TEST(SplmDiagnosticsTest, UnwritableFileIsAFailureNotAnExit)
{
    int rowPointers[] = {0, 0};
    // A matrix without entries may carry null arrays; only the row pointers are needed.
    const splm_crsm empty{1, 1, 0, nullptr, nullptr, rowPointers};
    EXPECT_EQ(splm_crcsm2eps(1, &empty, nullptr, nullptr, 0, "/nonexistent-folder/x.eps"), -1);
}

// f(p) = (p0 * p1, p0 + 2) and its exact Jacobian [[p1, p0], [1, 0]].
int residuals(double* p, double* hx, int, int, void*)
{
    hx[0] = p[0] * p[1];
    hx[1] = p[0] + 2.0;
    return SPLM_EVALUATED;
}

// Only whether the pointer is null matters, not what it points to. If it is set, the derivative of
// residual 0 by p1 changes its sign.
int jacobianCcs(double* p, splm_ccsm* jac, int, int, void* wrongEntry)
{
    // Column 0 holds rows 0 and 1, column 1 holds row 0.
    jac->columnPointers[0] = 0;
    jac->columnPointers[1] = 2;
    jac->columnPointers[2] = 3;
    jac->rowIndices[0] = 0;
    jac->rowIndices[1] = 1;
    jac->rowIndices[2] = 0;
    jac->values[0] = p[1];
    jac->values[1] = 1.0;
    jac->values[2] = wrongEntry ? -p[0] : p[0];
    return SPLM_EVALUATED;
}

// The same three derivatives as in the column version, but in row order, so the last two values
// change places.
int jacobianCrs(double* p, splm_crsm* jac, int, int, void*)
{
    jac->rowPointers[0] = 0;
    jac->rowPointers[1] = 2;
    jac->rowPointers[2] = 3;
    jac->columnIndices[0] = 0;
    jac->columnIndices[1] = 1;
    jac->columnIndices[2] = 0;
    jac->values[0] = p[1];
    jac->values[1] = p[0];
    jac->values[2] = 1.0;
    return SPLM_EVALUATED;
}

TEST(SplmDiagnosticsTest, JacobianCheckGradesEachRow)
{
    const double p[] = {1.0, 2.0};
    // Starts outside the grades expected below, so a checker that writes nothing cannot pass.
    double err[2] = {-1, -1};
    ASSERT_EQ(sparselm_chkjac_ccs(residuals, jacobianCcs, p, 2, 2, 3, nullptr, err), 0);
    EXPECT_NEAR(err[0], 1.0, 1e-6);
    EXPECT_NEAR(err[1], 1.0, 1e-6);
    ASSERT_EQ(sparselm_chkjac_crs(residuals, jacobianCrs, p, 2, 2, 3, nullptr, err), 0);
    EXPECT_NEAR(err[0], 1.0, 1e-6);
    EXPECT_NEAR(err[1], 1.0, 1e-6);

    int wrong = 1;
    ASSERT_EQ(sparselm_chkjac_ccs(residuals, jacobianCcs, p, 2, 2, 3, &wrong, err), 0);
    // Only row 0 contains the flipped entry, so its grade drops to about 0 while row 1 keeps 1: an
    // error is located by row.
    EXPECT_LT(err[0], 1e-9);
    EXPECT_NEAR(err[1], 1.0, 1e-6);

    // A residual that is 0 at p cannot be judged.
    const double atZero[] = {0.0, 2.0};
    ASSERT_EQ(sparselm_chkjac_ccs(residuals, jacobianCcs, atZero, 2, 2, 3, nullptr, err), 0);
    EXPECT_EQ(err[0], 0.0);
}

TEST(SplmDiagnosticsTest, SecondsCountProcessorTimeInSeconds)
{
    // Read before the loop's own clock starts, so the measured span covers at least the whole
    // loop.
    const double start = splm_seconds();
    const std::clock_t begin = std::clock();
    volatile double sink = 0;
    // Keeps the processor busy for 0.05 seconds, because sleeping would not add processor time.
    // The limits leave room for a coarse clock, yet a result in milliseconds, about 50, would fail
    // the upper one.
    while (std::clock() - begin < CLOCKS_PER_SEC / 20)
        sink = sink + 1.0;
    const double elapsed = splm_seconds() - start;
    EXPECT_GT(elapsed, 0.04);
    EXPECT_LT(elapsed, 5.0);
}

} // namespace
