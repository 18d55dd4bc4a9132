/*
 * Works out which variables of a least-squares problem meet in the normal matrix, and which
 * columns the rows of the Jacobian hold, before numbers are filled in. A Hessian pattern is one
 * ordered map per variable, whose keys are the variables it couples with; both triangles are
 * stored. Patterns come from groups of variables (problem blocks, Jacobian rows) or from node
 * couplings, which are collected per node and then widened to 6 x 6 blocks. For a solve, a pattern
 * or a ready lower structure is copied into column-compressed arrays holding the lower triangle.
 * The Jacobian side takes two passes over the same blocks: sizes first, then the arrays the caller
 * allocated to those sizes.
 */
#include "optimization/HessianPattern.h"

#include "optimization/LargeBlockPool.h"
#include "optimization/SolveContext.h"
#include "optimization/SymbolicAnalysisCache.h"

#include <QDebug>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using SparseLMBackend::HessianPattern;

namespace {

// Inserts every ordered pair of the group, the diagonal included, so the result stays symmetric.
// Members must be valid rows of the pattern, as nothing is checked here. Repeated members or pairs
// known from an earlier group change nothing, because emplace keeps an existing key.
void coupleAll(const int* members, int count, HessianPattern& pattern)
{
    for (int a = 0; a < count; ++a) {
        std::map<int, int>& row = pattern[members[a]];
        for (int b = 0; b < count; ++b)
            row.emplace(members[b], 1);
    }
}

// Node couplings are gathered per node first, as flat rows of ascending
// node indices, and expanded to the 6 x 6 variable blocks once: the same
// pattern as inserting every variable pair, without a map or set per node.
// Rows are made for nodes 0 .. the largest index met; valid is false when a
// negative node index was met (such rows are left out).
struct NodeCouplings
{
    // Row a occupies nodes[offsets[a]] up to but excluding nodes[offsets[a + 1]]. The initial 0
    // makes rowCount() zero for an object nothing was gathered into.
    std::vector<int> offsets{0};
    std::vector<int> nodes;
    bool valid = true;
    int rowCount() const { return int(offsets.size()) - 1; }
};

// Every node of a triangle's influence set with every other, plus each node
// below nodeCount with itself and its graph neighbours (nodeGraph may be
// null). Emitted pairs are counted first and placed second, then each row
// is sorted and made unique in place.
NodeCouplings gatherNodeCouplings(const Velm::VCompressedRows<int>* nodeGraph, int nodeCount,
                                  const Velm::VCompressedRows<int>& influences, const QVector<int>& triangles)
{
    NodeCouplings out;
    // Upper bounds rather than final lengths: a pair is counted once for every triangle that
    // produces it. Example: with three nodes, no graph and one triangle influenced by nodes 0 and
    // 2, the counts are 3, 1, 3 and fill becomes 0, 3, 4, 7; after duplicates go, the offsets are
    // 0, 2, 3, 5.
    std::vector<int> counts(size_t(nodeCount > 0 ? nodeCount : 0), 0);
    std::vector<int> nodes;
    auto triangleNodes = [&](int t) {
        nodes.clear();
        for (int corner = 0; corner < 3; ++corner) {
            const int v = triangles[t + corner];
            nodes.insert(nodes.end(), influences.rowBegin(v), influences.rowEnd(v));
        }
        // Corners often share influencing nodes. Each node must appear once here, since both
        // passes derive their number of pairs from this list and have to agree.
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        if (!nodes.empty() && nodes.front() < 0) {
            out.valid = false;
            nodes.erase(nodes.begin(), std::lower_bound(nodes.begin(), nodes.end(), 0));
        }
    };
    // Pass 1: counts per node.
    for (int n = 0; n < nodeCount; ++n)
        counts[size_t(n)] = 1 + (nodeGraph ? nodeGraph->rowLength(n) : 0);
    for (int t = 0; t + 2 < triangles.size(); t += 3) {
        triangleNodes(t);
        // A triangle may name a node beyond nodeCount, and the table grows to hold its row. The
        // last element is the largest because the list is sorted. Graph neighbours do not enlarge
        // the table.
        if (!nodes.empty() && nodes.back() >= int(counts.size()))
            counts.resize(size_t(nodes.back()) + 1, 0);
        for (int a : nodes)
            counts[size_t(a)] += int(nodes.size());
    }
    const int rows = int(counts.size());
    std::vector<size_t> fill(size_t(rows) + 1, 0);
    for (int a = 0; a < rows; ++a)
        fill[size_t(a) + 1] = fill[size_t(a)] + size_t(counts[size_t(a)]);
    std::vector<int> pairs(fill[size_t(rows)]);
    // Write cursor per node, starting at the row's first slot. fill itself stays untouched, as the
    // compaction below still needs the original row bounds.
    std::vector<size_t> at(fill.begin(), fill.end() - 1);
    // Pass 2: place them.
    for (int n = 0; n < nodeCount; ++n) {
        pairs[at[size_t(n)]++] = n;
        if (nodeGraph)
            for (const int* b = nodeGraph->rowBegin(n); b != nodeGraph->rowEnd(n); ++b) {
                // The negative neighbour is still placed, because pass 1 counted it; the
                // compaction drops it once sorting has brought it to the front of the row.
                if (*b < 0)
                    out.valid = false;
                pairs[at[size_t(n)]++] = *b;
            }
    }
    for (int t = 0; t + 2 < triangles.size(); t += 3) {
        triangleNodes(t);
        for (int a : nodes)
            for (int b : nodes)
                pairs[at[size_t(a)]++] = b;
    }
    // Sort and unique each row, compacting towards the front.
    out.offsets.assign(size_t(rows) + 1, 0);
    // Never exceeds fill[a] when row a is reached, since earlier rows only shrink. The copy
    // therefore moves entries towards the front and cannot overwrite a row that has yet to be
    // read.
    size_t written = 0;
    for (int a = 0; a < rows; ++a) {
        auto begin = pairs.begin() + std::ptrdiff_t(fill[size_t(a)]);
        auto end = pairs.begin() + std::ptrdiff_t(fill[size_t(a) + 1]);
        std::sort(begin, end);
        end = std::unique(begin, end);
        auto firstValid = std::lower_bound(begin, end, 0);
        if (firstValid != begin)
            out.valid = false;
        written = size_t(std::copy(firstValid, end, pairs.begin() + std::ptrdiff_t(written)) - pairs.begin());
        out.offsets[size_t(a) + 1] = int(written);
    }
    pairs.resize(written);
    out.nodes = std::move(pairs);
    return out;
}

void expandNodeCouplings(const NodeCouplings& couplings, HessianPattern& pattern)
{
    // The pattern only grows: rows it already has beyond the needed size, and the entries in them,
    // are kept.
    const int needed = 6 * couplings.rowCount();
    if (pattern.size() < needed)
        pattern.resize(needed);
    for (int a = 0; a < couplings.rowCount(); ++a)
        for (int r = 0; r < 6; ++r) {
            // Variable r of node a. Each coupled node b gives keys 6b to 6b + 5, so node 2 gives
            // 12 to 17. Nodes ascend, which makes the end of the map the right hint for a row that
            // starts empty; in a row with older entries the hint merely loses its speed and
            // duplicates are still rejected.
            std::map<int, int>& row = pattern[6 * a + r];
            for (int q = couplings.offsets[size_t(a)]; q < couplings.offsets[size_t(a) + 1]; ++q)
                for (int s = 0; s < 6; ++s)
                    row.emplace_hint(row.end(), 6 * couplings.nodes[size_t(q)] + s, 1);
        }
}

// A key outside the variables marks the structure unusable (nc = -1), which
// the core reports as a pattern mismatch instead of handing CHOLMOD indices
// outside the matrix. Room is made for the entries of both triangles. The
// arrays a kept solver state holds from the previous solve serve again when
// they are of the same size: their pages are in memory already.
int allocateLowerStructure(const SparseLMBackend::SymbolicAnalysisCache::LowerStructure& structure, splm_ccsm* AtA,
                           splm_cholmod_state* kept = nullptr)
{
    // Counts both triangles, whereas structure.rowIndices lists the lower one only. The row and
    // value arrays are thus larger than the structure copied into them.
    const int count = structure.entryCount;
    const size_t order = structure.columnPointers.size() - 1;
    splm_ccsm previous{-1, -1, -1, nullptr, nullptr, nullptr};
    splm_cholmod_take_normal_matrix(kept, &previous);
    if (previous.columnPointers) {
        if (previous.nc == structure.order && previous.nr == structure.order && previous.nnz == count
            && previous.values) {
            // Only the structure is rewritten. The values still hold the previous solve's numbers
            // and must be filled in before they are read.
            std::memcpy(previous.columnPointers, structure.columnPointers.data(), sizeof(int) * (order + 1));
            std::memcpy(previous.rowIndices, structure.rowIndices.data(), sizeof(int) * structure.rowIndices.size());
            *AtA = previous;
            return 0;
        }
        // The matrix was taken out of the kept state and does not fit, so it has to be released
        // here before new arrays are allocated.
        splm_ccsm_free(&previous);
    }
    // From the pool of large blocks, as splm_ccsm_free releases them.
    using SparseLMBackend::allocateLargeBlock;
    using SparseLMBackend::releaseLargeBlock;
    int* pointers = static_cast<int*>(allocateLargeBlock(sizeof(int) * (order + 1)));
    int* rows = static_cast<int*>(allocateLargeBlock(sizeof(int) * size_t(count > 0 ? count : 1)));
    double* values = static_cast<double*>(allocateLargeBlock(sizeof(double) * size_t(count > 0 ? count : 1)));
    if (!pointers || !rows || !values) {
        releaseLargeBlock(pointers);
        releaseLargeBlock(rows);
        releaseLargeBlock(values);
        // The callers in this file ignore the return value, so the null arrays and the negative
        // entry count are what tell the receiver of AtA about the failure.
        AtA->columnPointers = nullptr;
        AtA->rowIndices = nullptr;
        AtA->values = nullptr;
        AtA->nnz = -1;
        return -1;
    }
    std::memcpy(pointers, structure.columnPointers.data(), sizeof(int) * (order + 1));
    std::memcpy(rows, structure.rowIndices.data(), sizeof(int) * structure.rowIndices.size());
    AtA->nr = AtA->nc = structure.order;
    AtA->nnz = count;
    AtA->columnPointers = pointers;
    AtA->rowIndices = rows;
    AtA->values = values;
    return 0;
}

int allocateLowerStructure(const HessianPattern& pattern, splm_ccsm* AtA)
{
    return allocateLowerStructure(SparseLMBackend::lowerStructureOf(pattern), AtA);
}

} // namespace

namespace SparseLMBackend {

// Two variables couple when at least one block uses both. A variable that no block uses keeps an
// empty row, without even its diagonal; a variable count of zero or less gives an empty pattern.
HessianPattern computeHessianPattern(OptimizationFramework::Problem* problem, int variableCount)
{
    HessianPattern pattern(variableCount > 0 ? variableCount : 0);
    if (variableCount <= 0)
        return pattern;
    const int blocks = problem->blockCount();
    for (int i = 0; i < blocks; ++i) {
        const QVector<int> idx = problem->blockVariableIndices(i);
        coupleAll(idx.constData(), idx.size(), pattern);
    }
    return pattern;
}

// Picks the source of the structure in a fixed order: a pattern supplied through the context wins,
// then a structure given to the cache, and failing both the pattern is computed from the problem's
// blocks. Arrays of the previous solve can be reused only on the paths that go through the cache.
void fillHessianPattern(splm_crsm* jacobian, int, splm_ccsm* AtA, int, void* context)
{
    auto* ctx = static_cast<SolveContext*>(context);
    // The caller's pattern is read in place: copying thousands of maps per
    // solve would cost more than the conversion itself.
    // A pattern of the wrong size gives a structure of the wrong order, which
    // the core reports as a mismatch.
    splm_cholmod_state* kept = ctx->cache ? *ctx->cache->solverState() : nullptr;
    if (!ctx->hessianPattern && ctx->cache && ctx->cache->givenStructure()) {
        allocateLowerStructure(*ctx->cache->givenStructure(), AtA, kept);
        return;
    }
    if (ctx->hessianPattern) {
        // An empty pattern asks for one: fill it so that later solves of the
        // same structure can reuse it.
        if (ctx->hessianPattern->isEmpty())
            *ctx->hessianPattern = computeHessianPattern(ctx->problem, jacobian->nc);
        // The cache is asked for the lower structure of this pattern; without one, the maps are
        // converted anew on each call.
        if (ctx->cache)
            allocateLowerStructure(ctx->cache->lowerStructure(*ctx->hessianPattern), AtA, kept);
        else
            allocateLowerStructure(*ctx->hessianPattern, AtA);
        return;
    }
    allocateLowerStructure(computeHessianPattern(ctx->problem, jacobian->nc), AtA);
}

// Treats each Jacobian row as a group: entry (i, j) of the normal matrix can differ from zero only
// if some row holds both columns i and j. A row with columns 1 and 4 yields (1,1), (1,4), (4,1)
// and (4,4).
void patternFromJacobianRows(splm_crsm* jacobian, int, splm_ccsm* AtA, int, void*)
{
    const HessianPattern pattern =
        hessianPatternFromGroups(jacobian->rowPointers, jacobian->columnIndices, jacobian->nr, jacobian->nc);
    allocateLowerStructure(pattern, AtA);
}

} // namespace SparseLMBackend

namespace OptimizationFramework {

namespace {

// Calls visit(block, sorted variables, residuals) for every block in order;
// false when the cancel ended it first.
template <typename Visit>
bool forEachSortedBlock(Problem* problem, Visit visit, const Velm::CancelToken& cancel)
{
    const int blocks = problem->blockCount();
    QVector<int> sorted;
    for (int i = 0; i < blocks; ++i) {
        if (Velm::cancelledAtStride(i, cancel))
            return false;
        const int n = problem->blockVariableCount(i);
        if (const int* data = problem->blockVariableIndexData(i))
            sorted = QVector<int>(data, data + n);
        else
            sorted = problem->blockVariableIndices(i);
        // Sorts a private copy; the problem's own order of variables stays as it is. The ascending
        // order gives the Jacobian rows ascending columns and lets visitors read the smallest and
        // largest index from the ends.
        std::sort(sorted.begin(), sorted.end());
        visit(i, sorted, problem->blockResidualCount(i));
    }
    return true;
}

} // namespace

// Dry run of writeJacobianPattern: a block contributes its residual count in rows and residuals
// times variables in entries. When cancelled, the totals cover just the blocks visited so far.
JacobianPatternSize jacobianPatternSize(Problem* problem, const Velm::CancelToken& cancel)
{
    JacobianPatternSize size;
    std::int64_t entries = 0;
    size.cancelled = !forEachSortedBlock(
        problem,
        [&](int block, const QVector<int>& sorted, int residuals) {
            const int n = problem->blockVariableCount(block);
            size.rows += residuals;
            entries += std::int64_t(residuals) * n;
            // A block without residuals writes no row, so its indices must not widen the range of
            // variables.
            if (residuals > 0 && !sorted.isEmpty()) {
                if (size.smallestVariable < 0 || sorted.first() < size.smallestVariable)
                    size.smallestVariable = sorted.first();
                size.largestVariable = std::max(size.largestVariable, sorted.last());
            }
        },
        cancel);
    // The sum is kept in 64 bits so that a total too large for int is reported as -1 instead of
    // wrapping.
    size.entries = entries <= std::numeric_limits<int>::max() ? int(entries) : -1;
    return size;
}

// Needs room for rows + 1 pointers and for all entries, as counted by jacobianPatternSize on the
// unchanged problem. Every residual of a block repeats the block's sorted variables: two residuals
// over variables 5 and 3 give columns 3, 5, 3, 5 and pointers 0, 2, 4. After a cancel, the arrays
// are only partly written.
bool writeJacobianPattern(Problem* problem, int* rowPointers, int* columnIndices, const Velm::CancelToken& cancel)
{
    int row = 0;
    int at = 0;
    rowPointers[0] = 0;
    return forEachSortedBlock(
        problem,
        [&](int block, const QVector<int>& sorted, int residuals) {
            const int n = problem->blockVariableCount(block);
            // If the list is shorter than the block's declared count, the rest of the row is
            // padded with column 0, so that each row still takes the n entries counted beforehand.
            const int listed = std::min(n, int(sorted.size()));
            for (int k = 0; k < residuals; ++k) {
                std::copy(sorted.constBegin(), sorted.constBegin() + listed, columnIndices + at);
                std::fill(columnIndices + at + listed, columnIndices + at + n, 0);
                at += n;
                rowPointers[++row] = at;
            }
        },
        cancel);
}

Velm::VCompressedRows<int> computeJacobianPattern(Problem* problem)
{
    const JacobianPatternSize size = jacobianPatternSize(problem);
    std::vector<int> offsets(size_t(size.rows) + 1), items(size_t(std::max(size.entries, 0)));
    writeJacobianPattern(problem, offsets.data(), items.data());
    return Velm::VCompressedRows<int>(offsets, items);
}

} // namespace OptimizationFramework

// Every graph node gets at least its own 6 x 6 block. A triangle influenced by a node outside the
// graph makes the pattern larger than 6 * nodeCount, and negative nodes are left out.
HessianPattern computeNodeGraphHessianPattern(const Velm::VCompressedRows<int>& nodeGraph,
                                              const Velm::VCompressedRows<int>& influences,
                                              const QVector<int>& triangles)
{
    const int nodeCount = nodeGraph.rowCount();
    HessianPattern pattern(6 * nodeCount);
    expandNodeCouplings(gatherNodeCouplings(&nodeGraph, nodeCount, influences, triangles), pattern);
    return pattern;
}

// Adds to what the pattern already holds. With no graph and a node count of 0, only nodes that
// influence a triangle gain entries; lower-numbered nodes that influence none merely get empty
// rows if the pattern has to grow.
void addTriangleCouplings(const Velm::VCompressedRows<int>& influences, const QVector<int>& triangles,
                          HessianPattern& pattern)
{
    expandNodeCouplings(gatherNodeCouplings(nullptr, 0, influences, triangles), pattern);
}

namespace SparseLMBackend {

// Reaches the lower structure straight from the node couplings, with no map per variable. It
// counts in 64 bits first, then allocates and writes column by column. The token is first polled
// after the couplings are gathered, and a cancel returns an empty structure with its cancelled
// flag set.
SymbolicAnalysisCache::LowerStructure nodeGraphLowerStructure(const Velm::VCompressedRows<int>& nodeGraph,
                                                              const Velm::VCompressedRows<int>& influences,
                                                              const QVector<int>& triangles,
                                                              const Velm::CancelToken& cancel)
{
    const auto cancelled = [&cancel](int a) { return Velm::cancelledAtStride(a, cancel); };
    SymbolicAnalysisCache::LowerStructure cut;
    cut.cancelled = true;
    const int nodeCount = nodeGraph.rowCount();
    const NodeCouplings couplings = gatherNodeCouplings(&nodeGraph, nodeCount, influences, triangles);
    SymbolicAnalysisCache::LowerStructure s;
    if (cancelled(0))
        return cut;
    const int rows = couplings.rowCount();
    // Column 6a + r holds rows 6a + r .. 6a + 5 of its own node and the six
    // rows of every coupled node b > a; nodes are ascending in each row.
    std::int64_t lower = 0, both = 0;
    for (int a = 0; a < rows; ++a) {
        const int* begin = couplings.nodes.data() + couplings.offsets[size_t(a)];
        const int* end = couplings.nodes.data() + couplings.offsets[size_t(a) + 1];
        const std::int64_t above = end - std::upper_bound(begin, end, a);
        // A node's own lower triangle with diagonal has 6 + 5 + 4 + 3 + 2 + 1 = 21 entries, and
        // each coupled node above it adds a full block of 36. Two coupled nodes give 57 + 21 = 78
        // in the lower triangle and 144 in both.
        lower += 21 + 36 * above;
        both += 36 * std::int64_t(end - begin);
    }
    if (both > std::numeric_limits<int>::max() || 6 * std::int64_t(rows) + 1 > std::numeric_limits<int>::max())
        return s; // order -1: refused by the solve
    s.entryCount = int(both);
    s.columnPointers.resize(size_t(6 * rows) + 1);
    s.rowIndices.resize(size_t(lower > 0 ? lower : 1));
    int count = 0;
    s.columnPointers[0] = 0;
    for (int a = 0; a < rows; ++a) {
        if (cancelled(a))
            return cut;
        const int* begin = couplings.nodes.data() + couplings.offsets[size_t(a)];
        const int* end = couplings.nodes.data() + couplings.offsets[size_t(a) + 1];
        const int* above = std::upper_bound(begin, end, a);
        // A row created only because a higher node appeared has no entry for itself. Its columns
        // stay empty, and the 21 entries reserved for it are trimmed at the end.
        const bool self = std::binary_search(begin, end, a);
        if (begin != end && end[-1] >= rows)
            return SymbolicAnalysisCache::LowerStructure(); // a key outside the variables
        // Row indices come out ascending, own block first: for node 1 coupled with node 3, column
        // 8 (r = 2) holds rows 8 to 11 and then 18 to 23.
        for (int r = 0; r < 6; ++r) {
            if (self)
                for (int k = 6 * a + r; k < 6 * a + 6; ++k)
                    s.rowIndices[size_t(count++)] = k;
            for (const int* b = above; b != end; ++b)
                for (int t = 0; t < 6; ++t)
                    s.rowIndices[size_t(count++)] = 6 * *b + t;
            s.columnPointers[size_t(6 * a + r) + 1] = count;
        }
    }
    s.rowIndices.resize(size_t(count));
    // A negative node or a triangle node beyond the graph makes the order -1, although the arrays
    // are filled, so that the structure cannot pass for one that matches the variables.
    s.order = couplings.valid && rows <= nodeCount ? 6 * rows : -1;
    return s;
}

} // namespace SparseLMBackend

// Group g is the slice of groupMembers from groupOffsets[g] up to groupOffsets[g + 1], so
// groupCount + 1 offsets are read when there is at least one group. Members must lie below
// variableCount.
HessianPattern hessianPatternFromGroups(const int* groupOffsets, const int* groupMembers, int groupCount,
                                        int variableCount)
{
    HessianPattern pattern(variableCount > 0 ? variableCount : 0);
    for (int g = 0; g < groupCount; ++g)
        coupleAll(groupMembers + groupOffsets[g], groupOffsets[g + 1] - groupOffsets[g], pattern);
    return pattern;
}

// An empty offsets vector counts as no groups, which the clamp to 0 ensures.
HessianPattern hessianPatternFromRows(const QVector<int>& offsets, const QVector<int>& members, int variableCount)
{
    return hessianPatternFromGroups(offsets.constData(), members.constData(), std::max(0, int(offsets.size()) - 1),
                                    variableCount);
}

// Counts both triangles, which makes it a sufficient size for the rowIndices passed to
// hessianPatternToLowerCcs.
int hessianPatternEntryCount(const HessianPattern& pattern)
{
    int count = 0;
    for (const std::map<int, int>& row : pattern)
        count += int(row.size());
    return count;
}

// Because the pattern is symmetric, row j read from its diagonal onwards is also column j of the
// lower triangle. A full 2 x 2 pattern gives pointers 0, 2, 3 and rows 0, 1, 1. The caller
// supplies pattern.size() + 1 pointers.
void hessianPatternToLowerCcs(const HessianPattern& pattern, int* columnPointers, int* rowIndices)
{
    int count = 0;
    columnPointers[0] = 0;
    for (int j = 0; j < pattern.size(); ++j) {
        for (auto it = pattern[j].lower_bound(j); it != pattern[j].end(); ++it)
            rowIndices[count++] = it->first;
        columnPointers[j + 1] = count;
    }
}

// True only for equal patterns, though each row is searched in one direction: b's row has at least
// as many keys as a's and all of them occur in a's, so the two sets are the same. Mapped values
// are not compared, and the first difference ends the check.
bool compareHessianPatterns(const HessianPattern& a, const HessianPattern& b)
{
    if (a.size() != b.size()) {
        qDebug() << "different number of maps!" << a.size() << b.size();
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (b[i].size() < a[i].size()) {
            qDebug() << "different number of influenced vars" << i << int(a[i].size()) << int(b[i].size());
            return false;
        }
        for (const auto& entry : b[i])
            if (!a[i].count(entry.first)) {
                qDebug() << "cannot find index" << i << entry.first;
                return false;
            }
    }
    return true;
}

// Purely diagnostic: logs every row whose entry count differs instead of stopping at the first.
// Rows of equal length with different keys go unreported.
void compareHessianPatternCounts(const HessianPattern& a, const HessianPattern& b)
{
    if (a.size() != b.size()) {
        qDebug() << "different number of maps!" << a.size() << b.size();
        return;
    }
    for (int i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size())
            qDebug() << "different number of influenced vars" << i << int(a[i].size()) << int(b[i].size());
}
