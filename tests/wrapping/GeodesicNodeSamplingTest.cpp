/*
 * Checks how nodes are sampled by distance along a mesh surface, how vertices are weighted to
 * nearby nodes and how nodes are linked into a graph. Test meshes are turned into half-edge form
 * and go either through a creator, which yields a whole level, or through the single steps: sample
 * node vertices, map vertices to node indices, compute influences. The steps share a workspace
 * sized to the vertex count. Expected values come from hand counts on strips and fans, from
 * straight-line distances on flat grids, and from general properties that hold whatever the mesh.
 */
#include "wrapping/GeodesicNodeSampling.h"

#include "services/threads/CancelToken.h"
#include "wrapping/AbstractNotifier.h"
#include "wrapping/DeformationGraphLevels.h"
#include "wrapping/GeodesicNodesCreator.h"
#include "wrapping/GeodesicNodesCreator2.h"
#include "wrapping/GeodesicNodesCreator3.h"
#include "wrapping/GeodesicNodesCreator4.h"
#include "wrapping/GeodesicPropagation.h"
#include "wrapping/WrappingParameters.h"

#include "GraphTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#ifdef _OPENMP
#include <omp.h>
#endif

using namespace DeformationGraphRoutine;
using GraphTestMeshes::TriangleList;

namespace {

// Output of one create() call. The first two tables have a row per mesh vertex and share their
// offsets, so entry i of weights belongs to entry i of nodes; graph has a row per node instead.
struct Level
{
    QVector<QVector3D> positions;
    Velm::VCompressedRows<int> nodes;
    Velm::VCompressedRows<float> weights;
    Velm::VCompressedRows<int> graph;
};

Level createLevel(NodesCreator& creator, float radius)
{
    Level level;
    creator.create(radius, level.positions, level.nodes, level.weights, level.graph, nullptr, nullptr,
                   Velm::CancelToken());
    return level;
}

// The creator is given the mesh by address, so the mesh is declared first and outlives it. The
// last argument of the creator is the vertex adjacency of the same triangle list.
Level geodesicLevel(const TriangleList& list, int k, float radius)
{
    TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(list);
    GeodesicNodesCreator4 creator(k, &mesh, GraphTestMeshes::vertexNeighbours(list));
    return createLevel(creator, radius);
}

// Vertex v owns the items from offsets[v] up to, but not including, offsets[v + 1]; equal offsets
// mean an empty row.
QVector<float> rowWeights(const Level& level, int v)
{
    QVector<float> result;
    for (int i = level.weights.offsets[v]; i < level.weights.offsets[v + 1]; ++i)
        result.append(level.weights.items[size_t(i)]);
    return result;
}

QVector<int> rowOf(const Velm::VCompressedRows<int>& table, int r)
{
    return QVector<int>(table.rowBegin(r), table.rowEnd(r));
}

// The properties every level must have, whatever the mesh.
void expectWellFormed(const Level& level, int vertexCount, int k)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run.
    const int nodeCount = level.positions.size();
    ASSERT_EQ(level.nodes.rowCount(), vertexCount);
    ASSERT_EQ(level.weights.offsets, level.nodes.offsets);
    ASSERT_EQ(level.graph.rowCount(), nodeCount);
    for (int v = 0; v < vertexCount; ++v) {
        const QVector<int> row = rowOf(level.nodes, v);
        EXPECT_LE(row.size(), k);
        // A set drops repeats, so equal sizes mean that no node is listed twice for the vertex.
        EXPECT_EQ(int(std::set<int>(row.begin(), row.end()).size()), row.size());
        float sum = 0;
        for (float w : rowWeights(level, v)) {
            EXPECT_GE(w, 0.0f);
            sum += w;
        }
        // A vertex that reached no node has an empty row and a sum of 0, which is allowed; the sum
        // must be 1 only where there is a weight to share out.
        if (!row.isEmpty()) {
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << "vertex " << v;
        }
        for (int node : row) {
            ASSERT_GE(node, 0);
            ASSERT_LT(node, nodeCount);
        }
        // Nodes that share a vertex are linked.
        for (int a : row) {
            for (int b : row) {
                if (a != b) {
                    EXPECT_TRUE(rowOf(level.graph, a).contains(b));
                }
            }
        }
    }
    for (int a = 0; a < nodeCount; ++a) {
        const QVector<int> links = rowOf(level.graph, a);
        EXPECT_FALSE(links.contains(a));
        // Strictly ascending links rule out duplicates as well as disorder. Together with the
        // checks around this one, the graph must be symmetric and free of self-links.
        for (int i = 1; i < links.size(); ++i)
            EXPECT_LT(links[i - 1], links[i]);
        for (int b : links)
            EXPECT_TRUE(rowOf(level.graph, b).contains(a)) << a << " " << b;
    }
}

// Flattens the calls into one list so that their order can be compared. Progress values are stored
// as they are, finish as -1 and start as -1000 - total, so a total of 4 reads -1004 and cannot be
// mistaken for progress.
class RecordingNotifier : public Notifier::AbstractNotifier
{
public:
    void start(int total) override { calls.append(-1000 - total); }
    void progress(int done) override { calls.append(done); }
    void finish() override { calls.append(-1); }
    QVector<int> calls;
};

} // namespace

TEST(GeodesicNodeSamplingTest, DefaultLevelsOnAStripMatchHandCounts)
{
    // Strip of 20 unit squares: 42 vertices, average edge (1 + 1 + sqrt 2) / 3.
    const TriangleList strip = GraphTestMeshes::strip(20);
    const Wrapping::WrappingParameters defaults;
    const float edge = float((2.0 + std::sqrt(2.0)) / 3.0);
    // The multipliers count average edges, so the radii scale with the mesh.
    const float rMin = defaults.samplingMinMultiplier * edge;
    const float rMax = defaults.samplingMaxMultiplier * edge;
    TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(strip);
    GeodesicNodesCreator4 creator(defaults.nNodesToUse, &mesh, GraphTestMeshes::vertexNeighbours(strip));
    QVector<QVector<QVector3D>> positions;
    QVector<Velm::VCompressedRows<int>> nodes, graphs;
    QVector<Velm::VCompressedRows<float>> weights;
    // Levels run from coarse to fine: level 0 gets rMax and the last one rMin, with equal steps
    // between. Here that is 3.4, then 3.4 - 1.6 = 1.8, then 0.2 edges.
    createDeformationGraphLevels(creator, rMin, rMax, defaults.nSubdivisions, positions, nodes, weights, graphs,
                                 nullptr);
    ASSERT_EQ(positions.size(), 3);
    // Radii 3.4, 1.8 and 0.2 edges: 3.87, 2.05 and 0.228.
    EXPECT_NEAR(levelRadius(rMin, rMax, 3, 0), 3.4f * edge, 1e-5f);
    EXPECT_NEAR(levelRadius(rMin, rMax, 3, 1), 1.8f * edge, 1e-5f);
    EXPECT_NEAR(levelRadius(rMin, rMax, 3, 2), 0.2f * edge, 1e-5f);
    // 3.87: a node at (0, 0) covers columns 0..3 of both rows ((3, 1) lies at
    // sqrt 10 = 3.16, (4, 0) at 4), so nodes stand at columns 0, 4, ..., 20.
    EXPECT_EQ(positions[0].size(), 6);
    // 2.05: a bottom node covers bottom columns up to 2 away and top columns up
    // to 1 away (sqrt 5 = 2.24 > 2.05); the next node is the first top vertex
    // left over, and so on alternating: columns 0, 2, ..., 20.
    EXPECT_EQ(positions[1].size(), 11);
    EXPECT_EQ(positions[1][1], QVector3D(2, 1, 0));
    // 0.228 is shorter than every edge: every vertex is a node.
    EXPECT_EQ(positions[2].size(), 42);
    for (int level = 0; level < 3; ++level)
        expectWellFormed({positions[level], nodes[level], weights[level], graphs[level]}, 42, 8);
}

TEST(GeodesicNodeSamplingTest, NodesCoverTheGridWithinTheRadius)
{
    const int n = 16;
    const float h = 1.0f / n;
    const TriangleList grid = GraphTestMeshes::grid(n, n, h);
    // Measured in cells, the squared radii are 6.25 and 30.25. Squared distances between grid
    // vertices are whole numbers there, so no vertex lies exactly on the radius in a straight
    // line.
    for (float radius : {2.5f * h, 5.5f * h}) {
        const Level level = geodesicLevel(grid, 4, radius);
        expectWellFormed(level, grid.positions.size(), 4);
        // Nodes are vertices, in ascending vertex order.
        int previous = -1;
        for (const QVector3D& node : level.positions) {
            // A position that is no mesh vertex gives -1, which fails the strict comparison even
            // for the first node, because previous starts at -1.
            const int index = grid.positions.indexOf(node);
            EXPECT_GT(index, previous);
            previous = index;
        }
        // Straight-line truth on the flat grid, with the marching error allowed.
        for (const QVector3D& p : grid.positions) {
            float nearest = 1e9f;
            for (const QVector3D& node : level.positions)
                nearest = std::min(nearest, (p - node).length());
            EXPECT_LE(nearest, radius * 1.03f);
        }
        // Nodes do not cover each other.
        for (int a = 0; a < level.positions.size(); ++a)
            for (int b = a + 1; b < level.positions.size(); ++b)
                EXPECT_GT((level.positions[a] - level.positions[b]).length(), radius * 0.97f);
    }
}

TEST(GeodesicNodeSamplingTest, SphereLevelIsWellFormedAndConnected)
{
    const TriangleList sphere = GraphTestMeshes::icosphere(3, 1.0f);
    const Level level = geodesicLevel(sphere, 8, 0.4f);
    expectWellFormed(level, sphere.positions.size(), 8);
    EXPECT_TRUE(isNodeGraphConnected(level.graph));
    // A full row of 8 means that the search found at least as many nodes as were asked for, from
    // every vertex.
    for (int v = 0; v < sphere.positions.size(); ++v)
        EXPECT_EQ(level.nodes.rowLength(v), 8);
}

TEST(GeodesicNodeSamplingTest, CoverageIncludesTheRadiusItself)
{
    // Bottom and left neighbours of vertex 0 lie at exactly 1, the diagonal at
    // sqrt 2: with radius 1 vertex 3 (1, 1) is the second node, vertex 2 is not.
    const TriangleList strip = GraphTestMeshes::strip(1);
    TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(strip);
    GeodesicWorkspace workspace(mesh.vertexCount());
    // Vertex 1 also lies at exactly 1. If coverage left out the radius itself, it would stay
    // uncovered and become the second node in place of vertex 3.
    EXPECT_EQ(sampleNodes(mesh, 1.0f, workspace, nullptr), (QVector<int>{0, 3}));
}

TEST(GeodesicNodeSamplingTest, OneNodeWhenEverythingIsWithinReach)
{
    // Three by three cells give 16 vertices, and radius 100 lets the first node, at vertex 0,
    // cover them all. Asking for 8 nodes then still gives rows of one entry.
    const Level level = geodesicLevel(GraphTestMeshes::grid(3, 3, 1.0f), 8, 100.0f);
    ASSERT_EQ(level.positions.size(), 1);
    EXPECT_EQ(level.positions[0], QVector3D(0, 0, 0));
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(rowOf(level.nodes, v), QVector<int>{0});
        EXPECT_EQ(rowWeights(level, v), QVector<float>{1.0f});
    }
    EXPECT_EQ(level.graph.rowCount(), 1);
    EXPECT_EQ(level.graph.rowLength(0), 0);
}

TEST(GeodesicNodeSamplingTest, WeightsFollowTheCubicFalloff)
{
    EXPECT_FLOAT_EQ(influenceWeight(0, 2), 1.0f);
    // The falloff is (1 - (d / dmax)^2)^3: for d = 1 and dmax = 2 that is 0.75^3 = 0.421875.
    EXPECT_FLOAT_EQ(influenceWeight(1, 2), 0.421875f);
    // Past dmax the cube would turn negative, so the weight is cut to 0. A distance that is not a
    // number and a dmax of 0 also give 0, which keeps NaN out of the sums.
    EXPECT_EQ(influenceWeight(3, 2), 0.0f);
    EXPECT_EQ(influenceWeight(std::nanf(""), 2), 0.0f);
    EXPECT_EQ(influenceWeight(0, 0), 0.0f);

    // Along the bottom of a strip the distances are exact: 0, 1, 2, 3, ...
    const TriangleList strip = GraphTestMeshes::strip(4);
    TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(strip);
    GeodesicWorkspace workspace(mesh.vertexCount());
    struct Case
    {
        // Mesh vertices chosen as nodes. Even numbers lie on the bottom of the strip, so vertex 2
        // * i is i away from vertex 0, whose row is checked.
        QVector<int> nodeVertices;
        int k;
        // Node indices, that is, places in nodeVertices, not mesh vertex numbers. A node whose
        // weight is 0 still keeps its entry, as the second case shows.
        QVector<int> row;
        QVector<float> weights;
    };
    const Case cases[] = {
        // Nodes at 0, 1, 2 with k = 2: dmax 2, raw 1 and 0.421875.
        {{0, 2, 4}, 2, {0, 1}, {1.0f / 1.421875f, 0.421875f / 1.421875f}},
        // Only two nodes, at 1 and 3: dmax 3, raw 0.7023 and 0.
        {{2, 6}, 2, {0, 1}, {1.0f, 0.0f}},
        // A single node gets everything, however far.
        {{8}, 3, {0}, {1.0f}},
    };
    for (const Case& c : cases) {
        Velm::VCompressedRows<int> nodes;
        Velm::VCompressedRows<float> weights;
        // The workspace is reused by every case, so a run must not be affected by what the one
        // before left in it.
        computeInfluences(nodeIndexOfVertex(c.nodeVertices, mesh.vertexCount()), mesh, c.k, workspace, nodes, weights,
                          nullptr);
        EXPECT_EQ(rowOf(nodes, 0), c.row);
        ASSERT_EQ(weights.offsets[1] - weights.offsets[0], c.weights.size());
        for (int i = 0; i < c.weights.size(); ++i)
            EXPECT_NEAR(weights.items[size_t(i)], c.weights[i], 1e-5f);
    }
}

TEST(GeodesicNodeSamplingTest, AllZeroWeightsBecomeEqualShares)
{
    // Centre vertex 0 with four corners at exactly 1, all of them nodes: with
    // k = 2 and k = 3 the falloff distance equals every row distance.
    TriangleList fan;
    fan.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    fan.triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(fan);
    GeodesicWorkspace workspace(mesh.vertexCount());
    // The four corners tie at 1, so the third nearest (k = 2) or the fourth (k = 3) sets dmax to
    // 1. Each raw weight is then 0, and dividing by their sum would be 0 / 0; the row gets 1 / k
    // per node instead.
    for (int k : {2, 3}) {
        Velm::VCompressedRows<int> nodes;
        Velm::VCompressedRows<float> weights;
        computeInfluences(nodeIndexOfVertex({1, 2, 3, 4}, 5), mesh, k, workspace, nodes, weights, nullptr);
        ASSERT_EQ(nodes.rowLength(0), k);
        for (int i = 0; i < k; ++i)
            EXPECT_FLOAT_EQ(weights.items[size_t(i)], 1.0f / float(k));
    }
}

TEST(GeodesicNodeSamplingTest, VertexThatMeetsNoNodeKeepsAnEmptyRow)
{
    // Two fans share vertex 4 only. The walk around 4 stays in the fan of
    // (2, 3, 4), so a front from 0 reaches everything while fronts from 2, 3
    // and 4 never leave their fan, where no node stands.
    TriangleList bowTie;
    bowTie.positions = {{-2, 0, 0}, {-1, 1, 0}, {2, 0, 0}, {1, 1, 0}, {0, 0, 0}};
    bowTie.triangles = {0, 4, 1, 2, 3, 4};
    const Level level = geodesicLevel(bowTie, 4, 100.0f);
    // The front from vertex 0 covers all five vertices, so sampling stops at one node. Influences
    // search the other way, from each vertex towards the nodes, which is why 2, 3 and 4 can be
    // covered and yet find nothing.
    EXPECT_EQ(level.positions.size(), 1);
    EXPECT_EQ(verticesWithoutNodes(level.nodes), (QVector<int>{2, 3, 4}));
    expectWellFormed(level, 5, 4);
    for (int item : level.nodes.items)
        EXPECT_EQ(item, 0);
    for (float w : level.weights.items)
        EXPECT_TRUE(std::isfinite(w));
}

TEST(GeodesicNodeSamplingTest, SeparatePartsGetTheirOwnNodes)
{
    TriangleList parts = GraphTestMeshes::grid(2, 2, 1.0f);
    // Taken before the second grid is appended: it is the index of that grid's first vertex, and
    // its triangles are shifted by it.
    const int offset = parts.positions.size();
    for (const QVector3D& p : GraphTestMeshes::grid(2, 2, 1.0f).positions)
        parts.positions.append(p + QVector3D(0, 0, 0.5f)); // close in space, apart on the surface
    for (int index : GraphTestMeshes::grid(2, 2, 1.0f).triangles)
        parts.triangles.append(index + offset);
    const Level level = geodesicLevel(parts, 8, 100.0f);
    ASSERT_EQ(level.positions.size(), 2);
    // Each front stays on its own part, so a row holds one node although 8 were asked for and the
    // other node is within the radius in space.
    for (int v = 0; v < parts.positions.size(); ++v)
        EXPECT_EQ(rowOf(level.nodes, v), QVector<int>{v < offset ? 0 : 1});
    // Nodes of different parts never share a vertex, so no link joins them and each forms a
    // component of its own.
    EXPECT_FALSE(isNodeGraphConnected(level.graph));
    EXPECT_EQ(nodeGraphComponents(level.graph).size(), 2);
}

TEST(GeodesicNodeSamplingTest, PhasesReportNodeVerticesThenTwoPassesOverVertices)
{
    const TriangleList strip = GraphTestMeshes::strip(1);
    TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(strip);
    GeodesicNodesCreator4 creator(2, &mesh, GraphTestMeshes::vertexNeighbours(strip));
    RecordingNotifier nodes, weights;
    Level level;
    creator.create(1.0f, level.positions, level.nodes, level.weights, level.graph, &nodes, &weights,
                   Velm::CancelToken());
    // The total is the 4 vertices, but progress names only those that become nodes, 0 and 3, so it
    // may jump.
    EXPECT_EQ(nodes.calls, (QVector<int>{-1004, 0, 3, -1}));
    // Two passes over 4 vertices give a total of 8; the second pass carries on at 4 instead of
    // starting again from 0.
    EXPECT_EQ(weights.calls, (QVector<int>{-1008, 0, 1, 2, 3, 4, 5, 6, 7, -1}));
}

TEST(GeodesicNodeSamplingTest, NodeGraphVariantsLinkWhatTheyPromise)
{
    const TriangleList grid = GraphTestMeshes::grid(8, 8, 1.0f);
    const Velm::VCompressedRows<int> neighbours = GraphTestMeshes::vertexNeighbours(grid);
    TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(grid);
    const float radius = 2.5f;
    GeodesicNodesCreator shared(3, &mesh);
    GeodesicNodesCreator2 adjacentInfluences(3, &mesh, neighbours);
    GeodesicNodesCreator3 adjacentNodes(3, &mesh, neighbours);
    GeodesicNodesCreator4 wrapping(3, &mesh, neighbours);
    const Level levels[] = {createLevel(shared, radius), createLevel(adjacentInfluences, radius),
                            createLevel(adjacentNodes, radius), createLevel(wrapping, radius)};
    // The creators differ only in how they link nodes, so positions and influences must equal
    // those of the first one, whose graph is the baseline for the others.
    for (const Level& level : levels) {
        expectWellFormed(level, grid.positions.size(), 3);
        EXPECT_EQ(level.positions, levels[0].positions);
        EXPECT_EQ(level.nodes, levels[0].nodes);
        // Every variant keeps at least the shared-vertex links.
        for (int a = 0; a < level.graph.rowCount(); ++a)
            for (int b : rowOf(levels[0].graph, a))
                EXPECT_TRUE(rowOf(level.graph, a).contains(b));
    }
    // Shared-vertex links as pairs: both orders, sorted.
    const NodePairList pairs = sharedVertexNodePairs(levels[0].nodes);
    // The node count is passed along because a node without any pair still needs its empty row.
    EXPECT_EQ(nodePairsToRows(pairs, levels[0].positions.size()), levels[0].graph);
}

TEST(GeodesicNodeSamplingTest, InfluencesDoNotDependOnThreadCount)
{
#ifndef _OPENMP
    GTEST_SKIP() << "built without OpenMP";
#else
    // More vertices than one parallel block, so blocks and threads both vary.
    const TriangleList sphere = GraphTestMeshes::icosphere(5, 1.0f);
    TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(sphere);
    GeodesicWorkspace workspace(mesh.vertexCount());
    // Sampled once, outside the runs compared, so both start from the same nodes.
    const QVector<int> nodeVertices = sampleNodes(mesh, 0.1f, workspace, nullptr);
    const QVector<int> nodeOfVertex = nodeIndexOfVertex(nodeVertices, mesh.vertexCount());
    const int threads = omp_get_max_threads();
    Velm::VCompressedRows<int> serialNodes, parallelNodes;
    Velm::VCompressedRows<float> serialWeights, parallelWeights;
    RecordingNotifier serialProgress, parallelProgress;
    omp_set_num_threads(1);
    computeInfluences(nodeOfVertex, mesh, 4, workspace, serialNodes, serialWeights, &serialProgress);
    // Asks for at least three threads, so that the second run differs from the serial one even
    // where the default is one thread.
    omp_set_num_threads(std::max(threads, 3));
    computeInfluences(nodeOfVertex, mesh, 4, workspace, parallelNodes, parallelWeights, &parallelProgress);
    // The thread setting outlasts this test, so it is put back before the checks, where a failed
    // ASSERT would return early.
    omp_set_num_threads(threads);
    // Compared exactly, without a tolerance: splitting the work must not change a single bit of
    // the weights, nor the order of progress calls.
    EXPECT_EQ(parallelNodes, serialNodes);
    EXPECT_EQ(parallelWeights, serialWeights);
    EXPECT_EQ(parallelProgress.calls, serialProgress.calls);
    // One progress call per vertex and pass, plus start and finish. The start call sits at index
    // 0, so progress value j is found at j + 1.
    ASSERT_EQ(serialProgress.calls.size(), 2 * mesh.vertexCount() + 2);
    for (int j = 0; j < 2 * mesh.vertexCount(); ++j)
        ASSERT_EQ(serialProgress.calls[j + 1], j);
#endif
}
