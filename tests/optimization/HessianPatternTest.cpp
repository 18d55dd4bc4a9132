/*
 * Checks the sparsity pattern of the normal matrix J^T J, where two variables are coupled when a
 * residual block uses both. The pattern comes either as one ordered map per row with both
 * triangles, or as the lower triangle in compressed columns. It is built from a problem's blocks,
 * from Jacobian rows or from a node graph with triangles, and checked against hand-worked or
 * brute-force patterns. In a node graph, node a owns variables 6a to 6a + 5; nodes are coupled as
 * neighbours or through the corners of one triangle.
 */
#include "optimization/HessianPattern.h"
#include "optimization/BlockTypeAutoDiff.h"
#include "optimization/ProblemBlockType.h"
#include "optimization/SolveContext.h"
#include "optimization/SymbolicAnalysisCache.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <cstdlib>
#include <set>
#include <vector>

using SparseLMBackend::HessianPattern;

namespace {

// Each residual depends on both variables, so a block's Jacobian is full; only its pattern matters
// here.
struct Sum
{
    int residuals;
    template <typename T>
    void operator()(const double*, const T* v, T* r) const
    {
        for (int k = 0; k < residuals; ++k)
            r[k] = v[0] + v[1];
    }
};

// A std::map iterates in ascending key order, so the columns come out sorted and can be compared
// with a plain list.
std::vector<int> keys(const std::map<int, int>& row)
{
    std::vector<int> k;
    for (const auto& e : row)
        k.push_back(e.first);
    return k;
}

// Row r takes the items from offsets[r] up to offsets[r + 1]; an empty row repeats the offset. The
// rows {1}, {} give offsets 0, 1, 1 and items 1.
Velm::VCompressedRows<int> table(const std::vector<std::vector<int>>& rows)
{
    std::vector<int> offsets{0}, items;
    for (const auto& row : rows) {
        items.insert(items.end(), row.begin(), row.end());
        offsets.push_back(int(items.size()));
    }
    return Velm::VCompressedRows<int>(offsets, items);
}

// The Qt message handler is a plain function without captures, so the texts it collects must live
// outside the test.
QStringList messages;
void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages << text;
}

} // namespace

TEST(HessianPatternTest, JacobianAndNormalPatternsOfOneBlock)
{
    // The 2 in braces goes to the functor and must equal the residual count beside it, as the
    // functor writes that many results.
    Block::BlockTypeAutoDiff<Sum> type({2}, 2, 2, 0);
    const QVector<double> data;
    // The variables are given as 5, 1 on purpose: the pattern must still list them ascending.
    OptimizationFramework::ProblemBlockType problem({Block::BlockTypeBlock(&type, &data, 0, {5, 1})});
    const Velm::VCompressedRows<int> jac = OptimizationFramework::computeJacobianPattern(&problem);
    EXPECT_EQ(jac.offsets, std::vector<int>({0, 2, 4}));
    EXPECT_EQ(jac.items, std::vector<int>({1, 5, 1, 5}));

    const HessianPattern pattern = SparseLMBackend::computeHessianPattern(&problem, 6);
    ASSERT_EQ(pattern.size(), 6);
    EXPECT_EQ(keys(pattern[1]), std::vector<int>({1, 5}));
    EXPECT_EQ(keys(pattern[5]), std::vector<int>({1, 5}));
    // A variable in no block gets an empty row, without even a diagonal entry.
    EXPECT_TRUE(pattern[0].empty());
    EXPECT_EQ(hessianPatternEntryCount(pattern), 4);
    // Six columns need seven pointers. The row array has room for the 4 entries of both triangles,
    // though the lower one fills only 3.
    int pointers[7], rows[4];
    hessianPatternToLowerCcs(pattern, pointers, rows);
    // Column 1 holds rows 1 and 5, column 5 only its diagonal; the pointers repeat over the empty
    // columns.
    EXPECT_EQ(std::vector<int>(pointers, pointers + 7), std::vector<int>({0, 0, 2, 2, 2, 2, 3}));
    EXPECT_EQ(std::vector<int>(rows, rows + 3), std::vector<int>({1, 5, 5}));
    EXPECT_TRUE(SparseLMBackend::computeHessianPattern(&problem, 0).isEmpty());
}

TEST(HessianPatternTest, PatternFunctionsHandTheCoreItsLowerStructure)
{
    Block::BlockTypeAutoDiff<Sum> type({1}, 1, 2, 0);
    const QVector<double> data;
    // Variables 0 and 1 each share a block with 2 but not with each other, so the entry (1, 0)
    // must stay absent.
    OptimizationFramework::ProblemBlockType problem(
        {Block::BlockTypeBlock(&type, &data, 0, {0, 2}), Block::BlockTypeBlock(&type, &data, 0, {1, 2})});
    SparseLMBackend::SolveContext ctx;
    ctx.problem = &problem;
    Velm::VCompressedRows<int> structure = OptimizationFramework::computeJacobianPattern(&problem);
    // The matrix borrows its index arrays from structure, which must outlive it; the values are
    // null because only the pattern is needed.
    splm_crsm jac{2, 3, 4, nullptr, structure.items.data(), structure.offsets.data()};
    // Both functions must produce the same structure from the same Jacobian.
    for (auto fill : {&SparseLMBackend::fillHessianPattern, &SparseLMBackend::patternFromJacobianRows}) {
        // The result starts without arrays; each pass gets its own from fill and frees them at the
        // end.
        splm_ccsm AtA{-1, -1, -1, nullptr, nullptr, nullptr};
        fill(&jac, 0, &AtA, 1, &ctx);
        ASSERT_EQ(AtA.nc, 3);
        // Three diagonal entries and two couplings counted twice make 7, while the lower triangle
        // below uses only 5.
        EXPECT_EQ(AtA.nnz, 7); // both triangles counted as capacity
        EXPECT_EQ(std::vector<int>(AtA.columnPointers, AtA.columnPointers + 4), std::vector<int>({0, 2, 4, 5}));
        EXPECT_EQ(std::vector<int>(AtA.rowIndices, AtA.rowIndices + 5), std::vector<int>({0, 2, 1, 2, 2}));
        splm_ccsm_free(&AtA);
    }
}

TEST(HessianPatternTest, NodeGraphPatternCouplesNeighboursAndTriangleNodes)
{
    // Two neighbours, no triangles: everything coupled.
    HessianPattern both = computeNodeGraphHessianPattern(table({{1}, {0}}), table({}), {});
    ASSERT_EQ(both.size(), 12);
    for (const auto& row : both)
        EXPECT_EQ(row.size(), 12u);

    // No neighbours; a triangle influenced by node 0 only couples nothing new.
    const Velm::VCompressedRows<int> influences = table({{0}, {0}, {0}, {1}});
    // The last index, 3, begins an incomplete triangle. If it were used, vertex 3 would bring in
    // node 1 and couple the two nodes.
    HessianPattern apart = computeNodeGraphHessianPattern(table({{}, {}}), influences, {0, 1, 2, 3});
    for (int v = 0; v < 12; ++v) {
        const int first = v < 6 ? 0 : 6;
        EXPECT_EQ(keys(apart[v]), std::vector<int>({first, first + 1, first + 2, first + 3, first + 4, first + 5}));
    }

    // A triangle touching both nodes couples them, symmetrically.
    HessianPattern joined = computeNodeGraphHessianPattern(table({{}, {}}), influences, {0, 1, 3});
    for (const auto& row : joined)
        EXPECT_EQ(row.size(), 12u);
    HessianPattern added(12);
    // Starting from an empty pattern, the triangle alone must fill all 12 rows, including each
    // node's own block.
    addTriangleCouplings(influences, {0, 1, 3}, added);
    EXPECT_TRUE(compareHessianPatterns(added, joined));
}

// Independent truth: the brute-force pattern of every pair of node
// variables that share a block, for a random graph and random triangles.
TEST(HessianPatternTest, NodeGraphPatternEqualsPairwiseInsertion)
{
    // A fixed seed repeats the same graph and triangles on each run with the same C library.
    std::srand(4);
    const int nodes = 12, vertices = 20;
    std::vector<std::vector<int>> graph(nodes), infl(vertices);
    for (int a = 0; a < nodes; ++a)
        for (int b = a + 1; b < nodes; ++b)
            if (std::rand() % 4 == 0) {
                // Both ends list the edge, so the expected pattern is symmetric.
                graph[size_t(a)].push_back(b);
                graph[size_t(b)].push_back(a);
            }
    for (auto& row : infl) {
        // The set sorts the nodes and merges equal draws, so a vertex has one or two distinct
        // influences.
        std::set<int> s{std::rand() % nodes, std::rand() % nodes};
        row.assign(s.begin(), s.end());
    }
    QVector<int> triangles;
    for (int t = 0; t < 10; ++t)
        triangles << std::rand() % vertices << std::rand() % vertices << std::rand() % vertices;
    triangles << 1; // trailing incomplete triangle is ignored
    HessianPattern expected(6 * nodes);
    // Fills only the 6 x 6 block at row node a and column node b; the mirrored block needs its own
    // call.
    auto couple = [&](int a, int b) {
        for (int r = 0; r < 6; ++r)
            for (int s = 0; s < 6; ++s)
                expected[6 * a + r][6 * b + s] = 1;
    };
    for (int a = 0; a < nodes; ++a) {
        couple(a, a);
        for (int b : graph[size_t(a)])
            couple(a, b);
    }
    for (int t = 0; t + 2 < triangles.size(); t += 3) {
        std::set<int> s;
        // Corners may share nodes or even be the same vertex; the set leaves each node once.
        for (int c = 0; c < 3; ++c)
            s.insert(infl[size_t(triangles[t + c])].begin(), infl[size_t(triangles[t + c])].end());
        for (int a : s)
            for (int b : s)
                couple(a, b);
    }
    const HessianPattern computed = computeNodeGraphHessianPattern(table(graph), table(infl), triangles);
    EXPECT_TRUE(compareHessianPatterns(computed, expected));
    EXPECT_TRUE(compareHessianPatterns(expected, computed));
}

TEST(HessianPatternTest, GroupsAndRows)
{
    // Group 0 holds variables 0 and 3 and group 1 holds variable 1. Variable 2 is in no group, so
    // its row stays empty.
    const QVector<int> offsets{0, 2, 3};
    const QVector<int> members{0, 3, 1};
    const HessianPattern p = hessianPatternFromRows(offsets, members, 4);
    EXPECT_EQ(keys(p[0]), std::vector<int>({0, 3}));
    EXPECT_EQ(keys(p[1]), std::vector<int>({1}));
    EXPECT_TRUE(p[2].empty());
    EXPECT_EQ(keys(p[3]), std::vector<int>({0, 3}));
}

TEST(HessianPatternTest, ComparisonsNameTheFirstDifference)
{
    HessianPattern a = hessianPatternFromRows({0, 3}, {1, 3, 4}, 5);
    HessianPattern extra = a;
    // Row 3 now has the columns 0, 1, 3, 4 against 1, 3, 4 in a.
    extra[3][0] = 1;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    EXPECT_TRUE(compareHessianPatterns(a, a));
    EXPECT_TRUE(messages.isEmpty());
    // This order reports the entry (3, 0) that a lacks; the swapped order below reports the row's
    // counts, 4 and 3.
    EXPECT_FALSE(compareHessianPatterns(a, extra));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "cannot find index 3 0");
    EXPECT_FALSE(compareHessianPatterns(extra, a));
    // value() gives an empty string when the message is absent, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(messages.value(1), "different number of influenced vars 3 4 3");
    EXPECT_FALSE(compareHessianPatterns(a, HessianPattern(2)));
    EXPECT_EQ(messages.value(2), "different number of maps! 5 2");
    compareHessianPatternCounts(extra, a);
    EXPECT_EQ(messages.value(3), "different number of influenced vars 3 4 3");
    qInstallMessageHandler(previous);
}

// The flat structure of a node graph is the lower structure of its map
// pattern, entry for entry, including the capacity over both triangles.
TEST(HessianPatternTest, FlatNodeGraphStructureEqualsTheMapPatternsLowerStructure)
{
    std::srand(11);
    const int nodes = 15, vertices = 30;
    std::vector<std::vector<int>> graph(nodes), infl(vertices);
    for (int a = 0; a < nodes; ++a)
        for (int b = a + 1; b < nodes; ++b)
            if (std::rand() % 5 == 0) {
                graph[size_t(a)].push_back(b);
                graph[size_t(b)].push_back(a);
            }
    graph[3].push_back(7); // one-sided neighbour: only row 3 lists it
    for (auto& row : infl) {
        std::set<int> s{std::rand() % nodes, std::rand() % nodes, std::rand() % nodes};
        row.assign(s.begin(), s.end());
    }
    QVector<int> triangles;
    for (int t = 0; t < 14; ++t)
        triangles << std::rand() % vertices << std::rand() % vertices << std::rand() % vertices;
    const auto expected =
        SparseLMBackend::lowerStructureOf(computeNodeGraphHessianPattern(table(graph), table(infl), triangles));
    // Built from the same tables as the map pattern, so the arrays must agree in order as well as
    // in content.
    const auto flat = SparseLMBackend::nodeGraphLowerStructure(table(graph), table(infl), triangles);
    EXPECT_EQ(flat.order, 6 * nodes);
    EXPECT_EQ(flat.order, expected.order);
    EXPECT_EQ(flat.entryCount, expected.entryCount);
    EXPECT_EQ(flat.columnPointers, expected.columnPointers);
    EXPECT_EQ(flat.rowIndices, expected.rowIndices);
}

TEST(HessianPatternTest, FlatNodeGraphStructureRefusesNodesOutsideTheGraph)
{
    // Two nodes allow only the indices 0 and 1; each case below breaks this in one place.
    const Velm::VCompressedRows<int> twoNodes = table({{1}, {0}});
    struct Case
    {
        const char* name;
        Velm::VCompressedRows<int> graph;
        Velm::VCompressedRows<int> influences;
    } cases[] = {
        {"influence beyond the nodes", twoNodes, table({{0}, {1}, {2}})},
        {"negative influence", twoNodes, table({{0}, {-1}, {1}})},
        {"neighbour beyond the nodes", table({{1}, {5}}), table({{0}, {1}, {1}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SparseLMBackend::nodeGraphLowerStructure(c.graph, c.influences, {0, 1, 2}).order, -1) << c.name;
    // With valid influences the same graph and triangle give 2 * 6 = 12 unknowns, so the -1 above
    // comes from the bad indices.
    EXPECT_EQ(SparseLMBackend::nodeGraphLowerStructure(twoNodes, table({{0}, {1}, {1}}), {0, 1, 2}).order, 12);
}
