/*
 * Exercises the sparse matrix routines on matrices small enough to work out by hand: conversion
 * between column, row and triplet storage, lookup, hiding of columns, sorting and allocation. The
 * tests fill the index arrays themselves, so these must already keep the storage rules when a
 * routine reads them: pointers start at 0, never decrease and end at the entry count. Results are
 * compared array by array, because a wrong pointer can still leave the values looking right. The
 * last test also moves blocks through a process-wide pool and empties it when done.
 */
#include "optimization/LargeBlockPool.h"
#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Lets the impossible allocation below fail the way it does in production.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace {

// 3 x 2 with columns {0, 2} and {1}, values 1, 2, 3.
struct SmallCcs
{
    splm_ccsm m{};
    SmallCcs()
    {
        // A fatal assertion returns from its function and cannot stand in a constructor, hence the
        // non-fatal form.
        EXPECT_EQ(splm_ccsm_alloc(&m, 3, 2, 3), 0);
        const int rows[3] = {0, 2, 1};
        // Column j owns entries pointers[j] up to but not including pointers[j + 1]: column 0 has
        // entries 0 and 1 (rows 0 and 2), column 1 has entry 2 (row 1).
        const int pointers[3] = {0, 2, 3};
        for (int k = 0; k < 3; ++k) {
            m.rowIndices[k] = rows[k];
            m.values[k] = k + 1.0;
        }
        for (int j = 0; j < 3; ++j)
            m.columnPointers[j] = pointers[j];
    }
    ~SmallCcs() { splm_ccsm_free(&m); }
};

std::vector<int> ints(const int* a, int n)
{
    return std::vector<int>(a, a + n);
}
std::vector<double> doubles(const double* a, int n)
{
    return std::vector<double>(a, a + n);
}

} // namespace

TEST(SplmMatrixTest, ConvertsColumnsToRowsAndBack)
{
    SmallCcs a;
    splm_crsm rows{};
    ASSERT_EQ(splm_ccsm2crsm(&a.m, &rows), 0);
    EXPECT_EQ(ints(rows.rowPointers, 4), std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(ints(rows.columnIndices, 3), std::vector<int>({0, 1, 0}));
    // Row order visits (0,0)=1, (1,1)=3, (2,0)=2, so the last two values swap places.
    EXPECT_EQ(doubles(rows.values, 3), std::vector<double>({1, 3, 2}));
    splm_ccsm back{};
    ASSERT_EQ(splm_crsm2ccsm(&rows, &back), 0);
    EXPECT_EQ(ints(back.columnPointers, 3), ints(a.m.columnPointers, 3));
    EXPECT_EQ(ints(back.rowIndices, 3), ints(a.m.rowIndices, 3));
    EXPECT_EQ(doubles(back.values, 3), doubles(a.m.values, 3));
    splm_crsm_free(&rows);
    splm_ccsm_free(&back);
    // Freeing also resets the header, so a freed matrix can be told from a live one.
    EXPECT_EQ(rows.nr, -1);
    EXPECT_EQ(back.columnPointers, nullptr);
}

TEST(SplmMatrixTest, FindsEntriesByBinarySearch)
{
    SmallCcs a;
    // The result is an index into the entry arrays, not a value: row 2 of column 0 is entry 1. An
    // absent position gives -1.
    EXPECT_EQ(splm_ccsm_find(&a.m, 2, 0), 1);
    EXPECT_EQ(splm_ccsm_find(&a.m, 1, 0), -1);
    EXPECT_EQ(splm_ccsm_find(&a.m, 1, 1), 2);
    EXPECT_EQ(splm_ccsm_col_of(&a.m, 1), 0);
    EXPECT_EQ(splm_ccsm_col_of(&a.m, 2), 1);
    EXPECT_EQ(splm_ccsm_max_col_len(&a.m), 2);
    // A row has at most one entry per column, so two places are enough here.
    int entries[2], columns[2];
    EXPECT_EQ(splm_ccsm_row_entries(&a.m, 1, entries, columns), 1);
    EXPECT_EQ(columns[0], 1);
    // An empty column finds nothing.
    splm_ccsm e{};
    ASSERT_EQ(splm_ccsm_alloc(&e, 2, 2, 1), 0);
    e.columnPointers[0] = 0;
    e.columnPointers[1] = 0;
    e.columnPointers[2] = 1;
    e.rowIndices[0] = 1;
    EXPECT_EQ(splm_ccsm_find(&e, 0, 0), -1);
    EXPECT_EQ(splm_ccsm_find(&e, 1, 1), 0);
    splm_ccsm_free(&e);
}

TEST(SplmMatrixTest, HidesAndRestoresLeadingColumns)
{
    SmallCcs a;
    // The offset is the number of entries hidden, and restoring needs it together with the same
    // column count.
    const int offset = splm_ccsm_hide_leading_cols(&a.m, 1);
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(a.m.nc, 1);
    // The remaining pointers {2, 3} are rebased by the offset 2 to {0, 1}, and the entry arrays
    // then start at the old entry 2.
    EXPECT_EQ(ints(a.m.columnPointers, 2), std::vector<int>({0, 1}));
    EXPECT_EQ(a.m.rowIndices[0], 1);
    EXPECT_EQ(a.m.values[0], 3.0);
    splm_ccsm_restore_leading_cols(&a.m, 1, offset);
    EXPECT_EQ(a.m.nc, 2);
    EXPECT_EQ(a.m.nnz, 3);
    EXPECT_EQ(ints(a.m.columnPointers, 3), std::vector<int>({0, 2, 3}));
    EXPECT_EQ(splm_ccsm_hide_leading_cols(&a.m, 0), 0);
}

TEST(SplmMatrixTest, TripletsRefuseFullOrOutsidePositionsAndConvertSorted)
{
    splm_stm t{};
    ASSERT_EQ(splm_stm_allocval(&t, 3, 2, 3), 0);
    EXPECT_EQ(splm_stm_addval(&t, 2, 0, 2.0), 1);
    EXPECT_EQ(splm_stm_addval(&t, 1, 1, 3.0), 1);
    EXPECT_EQ(splm_stm_addval(&t, 0, 2, 9.0), 0); // col == nc
    EXPECT_EQ(splm_stm_addval(&t, -1, 0, 9.0), 0);
    // The two refused triplets took no room, so the third of three places is still free.
    EXPECT_EQ(splm_stm_addval(&t, 0, 0, 1.0), 1);
    // Position (1, 0) lies inside the matrix; only the capacity refuses it.
    EXPECT_EQ(splm_stm_addval(&t, 1, 0, 9.0), 0); // full
    EXPECT_EQ(t.nnz, 3);
    splm_ccsm c{};
    ASSERT_EQ(splm_stm2ccsm(&t, &c), 0);
    EXPECT_EQ(ints(c.columnPointers, 3), std::vector<int>({0, 2, 3}));
    // Added as rows 2, 1, 0, yet column 0 comes out as rows 0, 2: conversion orders by column and
    // then by row.
    EXPECT_EQ(ints(c.rowIndices, 3), std::vector<int>({0, 2, 1}));
    EXPECT_EQ(doubles(c.values, 3), std::vector<double>({1, 2, 3}));
    splm_ccsm_free(&c);
    splm_stm_free(&t);
}

TEST(SplmMatrixTest, SortRestoresAscendingEntriesWithValues)
{
    splm_crsm r{};
    ASSERT_EQ(splm_crsm_alloc(&r, 1, 5, 4), 0);
    const int cols[4] = {4, 0, 3, 1};
    r.rowPointers[0] = 0;
    r.rowPointers[1] = 4;
    for (int k = 0; k < 4; ++k) {
        r.columnIndices[k] = cols[k];
        // Each value is ten times its column, so one left behind by its index would show.
        r.values[k] = 10.0 * cols[k];
    }
    ASSERT_EQ(splm_crsm_row_sort(&r), 0);
    EXPECT_EQ(ints(r.columnIndices, 4), std::vector<int>({0, 1, 3, 4}));
    EXPECT_EQ(doubles(r.values, 4), std::vector<double>({0, 10, 30, 40}));
    splm_crsm_free(&r);
}

TEST(SplmMatrixTest, ImpossibleAllocationReportsInsteadOfExiting)
{
    splm_ccsm m{};
    EXPECT_EQ(splm_ccsm_alloc(&m, 2, 2, -5), -1);
    EXPECT_EQ(m.nnz, -1);
    EXPECT_EQ(m.values, nullptr);
    // Half the range of size_t is more than an allocator can provide, so the request must come
    // back as null.
    void* block = splm_malloc_or_report(__FILE__, __LINE__, size_t(-1) / 2);
    EXPECT_EQ(block, nullptr);
}

// Matrices the size of a wrapping's Jacobian take their arrays from the pool:
// a matrix freed and allocated again reuses them, growth keeps the entries,
// and arrays a caller allocated with malloc and handed over free normally.
TEST(SplmMatrixTest, LargeMatricesReuseFreedArraysAndKeepEntriesWhenGrown)
{
    const int nnz = 1 << 20;
    splm_crsm first{};
    ASSERT_EQ(splm_crsm_alloc(&first, nnz, 8, nnz), 0);
    // A repeating pattern lets the entries be recognised after the arrays may have moved.
    for (int k = 0; k < nnz; ++k)
        first.columnIndices[k] = k % 8;
    ASSERT_EQ(splm_crsm_realloc_novalues(&first, nnz, 8, 2 * nnz), 0);
    int kept = 0;
    for (int k = 0; k < nnz; ++k)
        kept += first.columnIndices[k] == k % 8;
    EXPECT_EQ(kept, nnz);
    first.columnIndices[2 * nnz - 1] = 7; // the grown part is writable
    splm_crsm_free(&first);

    // The counters are compared as a difference, since the steps above may already have raised
    // them.
    const SparseLMBackend::LargeBlockPoolStatistics before = SparseLMBackend::largeBlockPoolStatistics();
    splm_crsm second{};
    ASSERT_EQ(splm_crsm_alloc(&second, nnz, 8, nnz), 0);
    EXPECT_GE(SparseLMBackend::largeBlockPoolStatistics().reuses - before.reuses, 2u);
    splm_crsm_free(&second);

    splm_ccsm handed{};
    handed.nr = handed.nc = 2;
    handed.nnz = 3;
    handed.columnPointers = static_cast<int*>(std::malloc(3 * sizeof(int)));
    handed.rowIndices = static_cast<int*>(std::malloc(3 * sizeof(int)));
    handed.values = static_cast<double*>(std::malloc(3 * sizeof(double)));
    splm_ccsm_free(&handed);
    EXPECT_EQ(handed.values, nullptr);
    SparseLMBackend::releaseKeptLargeBlocks();
}
