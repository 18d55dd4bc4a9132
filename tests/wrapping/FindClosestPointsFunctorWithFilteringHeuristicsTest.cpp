/*
 * Checks the pairing of base vertices with their nearest scan points. Entry v of the result is a
 * scan index, or -1 where the normals disagree, the mask excludes the vertex or a cancel came
 * before its search. The small cases share four base vertices and a helper that builds a new tree
 * and functor per call, while the cancel test searches a sphere through a tree that counts its
 * queries.
 */
#include "wrapping/FindClosestPointsFunctorWithFilteringHeuristics.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"
#include "tests/support/WrapTestMeshes.h"
#include "tests/wrapping/CancellingKDTree.h"

#include <omp.h>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// Two base triangles facing +z (vertex normals (0, 0, 1)); scan points just
// above each base vertex, the normal of each chosen per case.
const QVector<QVector3D> base{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const QVector<int> baseTriangles{0, 1, 2, 1, 3, 2};
const QVector<QVector3D> scan{{0, 0, 0.01f}, {1, 0, 0.01f}, {0, 1, 0.01f}, {1, 1, 0.01f}};

QVector<int> pairsFor(const QVector<QVector3D>& scanNormals, const QVector<char>& mask, float minCos)
{
    std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(scan, 1));
    Wrapping::FindClosestPointsFunctorWithFilteringHeuristics functor(tree.get(), scanNormals, baseTriangles, mask,
                                                                      minCos);
    // Starts with the wrong size and stale values, so a test passes only if the search resizes the
    // list and overwrites what it held.
    QVector<int> pairs{7, 7};
    functor.findClosestPoints(base, scan, pairs);
    return pairs;
}

} // namespace

TEST(FindClosestPointsFunctorWithFilteringHeuristics, NormalFilterTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The base normals are (0, 0, 1), so each cosine is just the z of the scan normal: tilted
    // gives 0.6, just under the 0.65 limit.
    const QVector3D up(0, 0, 1), down(0, 0, -1), tilted(0, 0.8f, 0.6f),
        threshold(0, std::sqrt(1 - 0.65f * 0.65f), 0.65f);
    struct Case
    {
        const char* name;
        QVector<QVector3D> normals;
        float minCos;
        QVector<int> expected;
    };
    // The threshold case takes its limit from the same dot product, so the comparison meets equal
    // floats instead of a rounded 0.65. A limit of -2 lies below every cosine, so even the
    // opposite normal passes.
    const Case cases[] = {
        {"agreeing normals pair", {up, up, up, up}, 0.65f, {0, 1, 2, 3}},
        {"opposite normal dropped", {up, down, up, up}, 0.65f, {0, -1, 2, 3}},
        {"below threshold dropped", {tilted, up, up, up}, 0.65f, {-1, 1, 2, 3}},
        {"at threshold kept",
         {up, up, up, threshold},
         float(double(QVector3D::dotProduct(up, threshold))),
         {0, 1, 2, 3}},
        {"NaN normal dropped", {up, up, QVector3D(nan, nan, nan), up}, 0.65f, {0, 1, -1, 3}},
        {"threshold -2 keeps every pair", {up, down, tilted, up}, -2.0f, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pairsFor(c.normals, {}, c.minCos), c.expected) << c.name;
}

TEST(FindClosestPointsFunctorWithFilteringHeuristics, ExclusionMaskLeavesVerticesUnpaired)
{
    const QVector<QVector3D> up(4, QVector3D(0, 0, 1));
    // The normals all agree here, so a -1 can only come from a nonzero mask entry.
    EXPECT_EQ(pairsFor(up, {0, 1, 0, 1}, 0.65f), (QVector<int>{0, -1, 2, -1}));
    EXPECT_EQ(pairsFor(up, {1, 1, 1, 1}, 0.65f), (QVector<int>{-1, -1, -1, -1}));
}

// Cancelled at the n-th query of a search over many vertices, on the OpenMP
// threads: every thread starts no query after it reads the cancel, so at most one
// query per thread follows, and the vertices not searched stay unpaired.
TEST(FindClosestPointsFunctorWithFilteringHeuristics, ACancelDuringTheSearchEndsItWithinAQueryPerThread)
{
    const WrapTest::Mesh sphere = WrapTest::icosphere(4);
    Velm::CancelToken cancel;
    const int cancelAt = 50;
    WrapTest::CancellingKDTree tree(sphere.vertices, cancelAt, cancel);
    // The sphere is searched against itself, so each vertex finds a point at distance 0 and the
    // normal filter drops nothing. The last check needs this: it equates the number of paired
    // vertices with the number of queries.
    Wrapping::FindClosestPointsFunctorWithFilteringHeuristics functor(&tree, WrapTest::normals(sphere),
                                                                      sphere.triangles, {}, -1.0f, cancel);
    QVector<int> pairs;
    functor.findClosestPoints(sphere.vertices, sphere.vertices, pairs);
    ASSERT_EQ(pairs.size(), sphere.vertices.size());
    EXPECT_GE(tree.queries(), cancelAt);
    // When the cancel lands, the other threads may already have passed their check, which allows
    // one more query for each.
    EXPECT_LE(tree.queries(), cancelAt + omp_get_max_threads());
    EXPECT_EQ(pairs.size() - pairs.count(-1), tree.queries());
}
