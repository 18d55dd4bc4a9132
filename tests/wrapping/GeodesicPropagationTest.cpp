#include "wrapping/GeodesicPropagation.h"

#include "GraphTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DeformationGraphRoutine;
using GraphTestMeshes::TriangleList;

namespace {

struct Buffers
{
    explicit Buffers(int n) : accepted(n, 0), distances(n, kUnreachedDistance), heap(n, &IndexedHeap::lessThan) {}
    QVector<char> accepted;
    QVector<float> distances;
    IndexedHeap heap;
};

struct FrontRun
{
    QVector<int> order;
    QVector<float> distances; // per vertex, as the run leaves them
};

// Runs a propagation to the end (or for `limit` vertices) and records the
// order of acceptance and the final distances.
template <typename Propagation>
FrontRun pull(Propagation& propagation, const QVector<float>& buffer, int limit = -1)
{
    FrontRun run;
    while (propagation.hasNext() && run.order.size() != limit) {
        run.order.append(propagation.next());
        EXPECT_EQ(propagation.currentDistance(), buffer[run.order.last()]);
    }
    run.distances = buffer;
    return run;
}

FrontRun freshRun(const TriangleHalfEdgeMesh& mesh, int source)
{
    Buffers buffers(mesh.vertexCount());
    GeodesicPropagation propagation(source, mesh, &buffers.accepted, &buffers.distances, &buffers.heap);
    return pull(propagation, buffers.distances);
}

TriangleList mesh(const QVector<QVector3D>& positions, const QVector<int>& triangles)
{
    TriangleList result;
    result.positions = positions;
    result.triangles = triangles;
    return result;
}

float updateWithAccepted(const TriangleList& list, int vertex, const QVector<float>& known)
{
    const TriangleHalfEdgeMesh halfEdges = GraphTestMeshes::halfEdgeMesh(list);
    QVector<char> accepted(list.positions.size(), 0);
    QVector<float> distances(list.positions.size(), kUnreachedDistance);
    for (int v = 0; v < known.size(); ++v) {
        if (!std::isnan(known[v]) || v != vertex) {
            if (known[v] != kUnreachedDistance) {
                accepted[v] = 1;
                distances[v] = known[v];
            }
        }
    }
    return updateVertexDistance(vertex, halfEdges, accepted, distances);
}

int zeroEdgeMessages = 0;
void countZeroEdgeMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains("Triangle contains zero-length edge"))
        ++zeroEdgeMessages;
}

const float U = kUnreachedDistance;

} // namespace

TEST(GeodesicPropagationTest, SourceComesFirstAtZero)
{
    const TriangleList grid = GraphTestMeshes::grid(2, 2, 1.0f);
    const TriangleHalfEdgeMesh halfEdges = GraphTestMeshes::halfEdgeMesh(grid);
    const FrontRun run = freshRun(halfEdges, 4);
    ASSERT_EQ(run.order.size(), 9);
    EXPECT_EQ(run.order.first(), 4);
    EXPECT_EQ(run.distances[4], 0.0f);

    TriangleList withLoose = grid;
    withLoose.positions.append(QVector3D(5, 5, 5));
    const TriangleHalfEdgeMesh loose = GraphTestMeshes::halfEdgeMesh(withLoose);
    const FrontRun alone = freshRun(loose, 9);
    EXPECT_EQ(alone.order, QVector<int>{9});
    // The rest of the mesh is never reached from it, nor it from the rest.
    EXPECT_EQ(alone.distances[0], U);
    const FrontRun rest = freshRun(loose, 0);
    EXPECT_EQ(rest.order.size(), 9);
    EXPECT_EQ(rest.distances[9], U);
}

TEST(GeodesicPropagationTest, TriangleUpdatesMatchHandWorkedFronts)
{
    // A plane front along the x axis reaches (0.5, 1) at distance 1.
    const TriangleList plane = mesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}, {0, 1, 2});
    EXPECT_NEAR(updateWithAccepted(plane, 2, {0, 0, U}), 1.0f, 1e-6f);

    // Unit equilateral with corner distances 0 and 1: the edge from 0 decides.
    const float h = float(std::sqrt(3.0) / 2.0);
    const TriangleList equilateral = mesh({{0, 0, 0}, {1, 0, 0}, {0.5f, h, 0}}, {0, 1, 2});
    EXPECT_NEAR(updateWithAccepted(equilateral, 2, {0, 1, U}), 1.0f, 1e-6f);

    // Obtuse at C = (1, 0.2): the unfolded vertex W = (1, -1) at distance 0
    // is seen straight across the edge P Q.
    const QVector<QVector3D> obtuse = {{0, 0, 0}, {1, 0.2f, 0}, {2, 0, 0}, {1, -1, 0}};
    EXPECT_NEAR(updateWithAccepted(mesh(obtuse, {0, 1, 2, 0, 2, 3}), 1, {1, U, 1, 0}), 1.2f, 1e-5f);
    // With P Q on the boundary only the edge paths remain.
    EXPECT_NEAR(updateWithAccepted(mesh(obtuse, {0, 1, 2}), 1, {1, U, 1, 0}), 1.0f + std::sqrt(1.04f), 1e-5f);

    // A right angle at the updated vertex is not acute.
    EXPECT_FALSE(isAcuteAtThirdCorner({1, 0, 0}, {0, 1, 0}, {0, 0, 0}));
    EXPECT_TRUE(isAcuteAtThirdCorner({1, 0, 0}, {0, 1, 0}, {2, 2, 0}));
}

TEST(GeodesicPropagationTest, ZeroLengthEdgeFallsBackToEdgePathsAndLogs)
{
    const TriangleList tiny = mesh({{0, 0, 0}, {1e-5f, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    zeroEdgeMessages = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countZeroEdgeMessages);
    const float d = updateWithAccepted(tiny, 1, {0, U, 1});
    qInstallMessageHandler(previous);
    EXPECT_EQ(zeroEdgeMessages, 1);
    EXPECT_NEAR(d, 1e-5f, 1e-9f);
}

TEST(GeodesicPropagationTest, CandidatesThatAreNotNumbersAreDropped)
{
    // Vertex 2 lies in two triangles; in the first, accepted corner 0 carries
    // a distance that is not a number. The second still gives 1 + 1.
    const TriangleList fan = mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, {0, 1, 2, 1, 3, 2});
    const TriangleHalfEdgeMesh halfEdges = GraphTestMeshes::halfEdgeMesh(fan);
    QVector<char> accepted = {1, 0, 0, 1};
    QVector<float> distances = {std::numeric_limits<float>::quiet_NaN(), U, U, 1};
    const float d = updateVertexDistance(2, halfEdges, accepted, distances);
    EXPECT_FLOAT_EQ(d, 2.0f);
}

TEST(GeodesicPropagationTest, FlatGridDistancesAreEuclidean)
{
    const int n = 40;
    const float h = 1.0f / n;
    const TriangleList grid = GraphTestMeshes::grid(n, n, h);
    const TriangleHalfEdgeMesh halfEdges = GraphTestMeshes::halfEdgeMesh(grid);
    const int source = (n / 2) * (n + 1) + n / 2;
    const FrontRun run = freshRun(halfEdges, source);
    ASSERT_EQ(run.order.size(), grid.positions.size());
    float worst = 0;
    for (int v = 0; v < grid.positions.size(); ++v) {
        const float truth = (grid.positions[v] - grid.positions[source]).length();
        worst = std::max(worst, std::abs(run.distances[v] - truth));
        // Fast marching is first order: the error stays within a few edge lengths
        // of the front's travel, far below the distance itself.
        EXPECT_NEAR(run.distances[v], truth, 0.02f + 0.03f * truth) << v;
    }
    EXPECT_LT(worst, 2.0f * h);
    // Distances along a grid line are exact.
    EXPECT_NEAR(run.distances[source + 10], 10 * h, 1e-5f);
}

TEST(GeodesicPropagationTest, SphereDistancesAreGreatCircles)
{
    const TriangleList sphere = GraphTestMeshes::icosphere(4, 1.0f);
    const TriangleHalfEdgeMesh halfEdges = GraphTestMeshes::halfEdgeMesh(sphere);
    const FrontRun run = freshRun(halfEdges, 0);
    ASSERT_EQ(run.order.size(), sphere.positions.size());
    const QVector3D s = sphere.positions[0];
    for (int v = 0; v < sphere.positions.size(); ++v) {
        const double cosine = std::max(-1.0, std::min(1.0, double(QVector3D::dotProduct(s, sphere.positions[v]))));
        const float truth = float(std::acos(cosine));
        EXPECT_NEAR(run.distances[v], truth, 0.02f + 0.02f * truth) << v;
    }
    // Accepted in non-decreasing order of distance.
    for (int i = 1; i < run.order.size(); ++i)
        EXPECT_LE(run.distances[run.order[i - 1]], run.distances[run.order[i]]);
}

TEST(GeodesicPropagationTest, RestartAfterOtherRunsEqualsAFreshRun)
{
    const TriangleList sphere = GraphTestMeshes::icosphere(3, 1.0f);
    const TriangleHalfEdgeMesh halfEdges = GraphTestMeshes::halfEdgeMesh(sphere);
    GeodesicWorkspace workspace(halfEdges.vertexCount());
    for (int source : {5, 100, 321}) {
        // Runs stopped early and run to the end leave state behind.
        GeodesicPropagation partial(source + 1, halfEdges, &workspace);
        pull(partial, workspace.distances, 40);
        GeodesicPropagation other(source + 2, halfEdges, &workspace);
        pull(other, workspace.distances);

        GeodesicPropagation again(source, halfEdges, &workspace);
        const FrontRun reused = pull(again, workspace.distances);
        const FrontRun fresh = freshRun(halfEdges, source);
        EXPECT_EQ(reused.order, fresh.order);
        EXPECT_EQ(reused.distances, fresh.distances);
    }
    // A run stopped early resets as completely as a finished one.
    GeodesicPropagation partial(7, halfEdges, &workspace);
    pull(partial, workspace.distances, 3);
    GeodesicPropagation again(9, halfEdges, &workspace);
    const FrontRun reused = pull(again, workspace.distances, 60);
    Buffers buffers(halfEdges.vertexCount());
    GeodesicPropagation fresh(9, halfEdges, &buffers.accepted, &buffers.distances, &buffers.heap);
    const FrontRun expected = pull(fresh, buffers.distances, 60);
    EXPECT_EQ(reused.order, expected.order);
    EXPECT_EQ(reused.distances, expected.distances);

    // The all-at-once form agrees with pulling to the end.
    Buffers whole(halfEdges.vertexCount());
    computeGeodesicDistances(9, halfEdges, &whole.accepted, &whole.distances, &whole.heap);
    const FrontRun full = freshRun(halfEdges, 9);
    for (int v = 0; v < halfEdges.vertexCount(); ++v)
        EXPECT_NEAR(whole.distances[v], full.distances[v], 1e-5f);
}

TEST(GeodesicPropagationTest, CollectorsStopAtRadiusAndCount)
{
    const TriangleList strip = GraphTestMeshes::strip(6);
    const TriangleHalfEdgeMesh halfEdges = GraphTestMeshes::halfEdgeMesh(strip);
    Buffers buffers(halfEdges.vertexCount());
    QVector<char> bottom(halfEdges.vertexCount(), 0);
    for (int i = 0; i <= 6; ++i)
        bottom[2 * i] = 1;
    GeodesicPropagation byRadius(0, halfEdges, &buffers.accepted, &buffers.distances, &buffers.heap);
    // Bottom-row vertices lie at the exact distances 0, 1, 2, ... from vertex 0.
    EXPECT_EQ(byRadius.collectWithinRadius(2.5f, bottom), (QVector<int>{0, 2, 4}));
    GeodesicPropagation byCount(0, halfEdges, &buffers.accepted, &buffers.distances, &buffers.heap);
    QVector<float> found;
    EXPECT_EQ(byCount.collectNearest(2, bottom, &found), (QVector<int>{0, 2}));
    EXPECT_EQ(found, (QVector<float>{0.0f, 1.0f}));
}

TEST(GeodesicPropagationTest, PropagationOverNonManifoldInputEnds)
{
    // Three and four faces on one edge, a bow tie, doubled faces.
    const QVector<QVector<int>> cases = {{0, 1, 2, 1, 0, 3, 0, 1, 4},
                                         {0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 0, 5},
                                         {0, 1, 2, 0, 3, 4},
                                         {0, 1, 2, 0, 2, 3, 0, 3, 1, 0, 1, 2},
                                         {1, 3, 0, 0, 3, 1, 0, 3, 1}};
    const QVector<QVector3D> positions = {{0, 0, 0},     {1, 0, 0},    {0.5f, 1, 0},
                                          {0.5f, -1, 0}, {0.5f, 0, 1}, {0.5f, 0, -1}};
    for (const QVector<int>& triangles : cases) {
        const TriangleHalfEdgeMesh halfEdges = GraphTestMeshes::halfEdgeMesh(mesh(positions, triangles));
        for (int source = 0; source < positions.size(); ++source) {
            const FrontRun run = freshRun(halfEdges, source);
            QVector<int> seen(positions.size(), 0);
            for (int v : run.order) {
                EXPECT_EQ(++seen[v], 1);
                EXPECT_TRUE(std::isfinite(run.distances[v]));
                EXPECT_GE(run.distances[v] + 1e-5f, (positions[v] - positions[source]).length());
            }
        }
    }
}
