#include "optimization/HessianPattern.h"

#include "optimization/SolveContext.h"
#include "optimization/SymbolicAnalysisCache.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

using SparseLMBackend::HessianPattern;

namespace {

void coupleAll(const int* members, int count, HessianPattern& pattern)
{
    for (int a = 0; a < count; ++a) {
        std::map<int, int>& row = pattern[members[a]];
        for (int b = 0; b < count; ++b)
            row.emplace(members[b], 1);
    }
}

// Node couplings are gathered per node first and expanded to the 6 x 6
// variable blocks once, in ascending order: the same pattern as inserting
// every variable pair, at a fraction of the map operations.
using NodeCouplings = QVector<std::set<int>>;

void addTriangleNodeCouplings(const Velm::VCompressedRows<int>& influences,
                              const QVector<int>& triangles, NodeCouplings& couplings)
{
    std::vector<int> nodes;
    for (int t = 0; t + 2 < triangles.size(); t += 3) {
        nodes.clear();
        for (int corner = 0; corner < 3; ++corner) {
            const int v = triangles[t + corner];
            nodes.insert(nodes.end(), influences.rowBegin(v), influences.rowEnd(v));
        }
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        for (int a : nodes) {
            if (a >= couplings.size())
                couplings.resize(a + 1);
            couplings[a].insert(nodes.begin(), nodes.end());
        }
    }
}

void expandNodeCouplings(const NodeCouplings& couplings, HessianPattern& pattern)
{
    const int needed = 6 * couplings.size();
    if (pattern.size() < needed)
        pattern.resize(needed);
    for (int a = 0; a < couplings.size(); ++a)
        for (int r = 0; r < 6; ++r) {
            std::map<int, int>& row = pattern[6 * a + r];
            for (int b : couplings[a])
                for (int s = 0; s < 6; ++s)
                    row.emplace_hint(row.end(), 6 * b + s, 1);
        }
}

// A key outside the variables marks the structure unusable (nc = -1), which
// the core reports as a pattern mismatch instead of handing CHOLMOD indices
// outside the matrix. Room is made for the entries of both triangles.
int allocateLowerStructure(const SparseLMBackend::SymbolicAnalysisCache::LowerStructure& structure,
                           splm_ccsm* AtA)
{
    const int count = structure.entryCount;
    const size_t order = structure.columnPointers.size() - 1;
    int* pointers = static_cast<int*>(std::malloc(sizeof(int) * (order + 1)));
    int* rows = static_cast<int*>(std::malloc(sizeof(int) * size_t(count > 0 ? count : 1)));
    double* values = static_cast<double*>(std::malloc(sizeof(double) * size_t(count > 0 ? count : 1)));
    if (!pointers || !rows || !values) {
        std::free(pointers);
        std::free(rows);
        std::free(values);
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

void fillHessianPattern(splm_crsm* jacobian, int, splm_ccsm* AtA, int, void* context)
{
    auto* ctx = static_cast<SolveContext*>(context);
    // The caller's pattern is read in place: copying thousands of maps per
    // solve would cost more than the conversion itself.
    // A pattern of the wrong size gives a structure of the wrong order, which
    // the core reports as a mismatch.
    if (ctx->hessianPattern) {
        // An empty pattern asks for one: fill it so that later solves of the
        // same structure can reuse it.
        if (ctx->hessianPattern->isEmpty())
            *ctx->hessianPattern = computeHessianPattern(ctx->problem, jacobian->nc);
        if (ctx->cache)
            allocateLowerStructure(ctx->cache->lowerStructure(*ctx->hessianPattern), AtA);
        else
            allocateLowerStructure(*ctx->hessianPattern, AtA);
        return;
    }
    allocateLowerStructure(computeHessianPattern(ctx->problem, jacobian->nc), AtA);
}

void patternFromJacobianRows(splm_crsm* jacobian, int, splm_ccsm* AtA, int, void*)
{
    const HessianPattern pattern = hessianPatternFromGroups(
        jacobian->rowPointers, jacobian->columnIndices, jacobian->nr, jacobian->nc);
    allocateLowerStructure(pattern, AtA);
}

} // namespace SparseLMBackend

namespace OptimizationFramework {

Velm::VCompressedRows<int> computeJacobianPattern(Problem* problem)
{
    const int blocks = problem->blockCount();
    QVector<int> counts;
    int total = 0;
    for (int i = 0; i < blocks; ++i) {
        const int n = problem->blockVariableCount(i);
        for (int k = 0; k < problem->blockResidualCount(i); ++k) {
            counts.append(n);
            total += n;
        }
    }
    Velm::VCompressedRows<int> pattern(counts, total);
    int rowOffset = 0;
    for (int i = 0; i < blocks; ++i) {
        QVector<int> sorted = problem->blockVariableIndices(i);
        std::sort(sorted.begin(), sorted.end());
        const int n = std::min(problem->blockVariableCount(i), int(sorted.size()));
        const int r = problem->blockResidualCount(i);
        for (int k = 0; k < r; ++k) {
            int* row = pattern.items.data() + pattern.offsets[rowOffset + k];
            std::copy(sorted.constBegin(), sorted.constBegin() + n, row);
        }
        rowOffset += r;
    }
    return pattern;
}

} // namespace OptimizationFramework

HessianPattern computeNodeGraphHessianPattern(const Velm::VCompressedRows<int>& nodeGraph,
                                              const Velm::VCompressedRows<int>& influences,
                                              const QVector<int>& triangles)
{
    const int nodeCount = nodeGraph.rowCount();
    NodeCouplings couplings(nodeCount);
    for (int n = 0; n < nodeCount; ++n) {
        couplings[n].insert(n);
        couplings[n].insert(nodeGraph.rowBegin(n), nodeGraph.rowEnd(n));
    }
    addTriangleNodeCouplings(influences, triangles, couplings);
    HessianPattern pattern(6 * nodeCount);
    expandNodeCouplings(couplings, pattern);
    return pattern;
}

void addTriangleCouplings(const Velm::VCompressedRows<int>& influences,
                          const QVector<int>& triangles, HessianPattern& pattern)
{
    NodeCouplings couplings((pattern.size() + 5) / 6);
    addTriangleNodeCouplings(influences, triangles, couplings);
    expandNodeCouplings(couplings, pattern);
}

HessianPattern hessianPatternFromGroups(const int* groupOffsets, const int* groupMembers,
                                        int groupCount, int variableCount)
{
    HessianPattern pattern(variableCount > 0 ? variableCount : 0);
    for (int g = 0; g < groupCount; ++g)
        coupleAll(groupMembers + groupOffsets[g], groupOffsets[g + 1] - groupOffsets[g], pattern);
    return pattern;
}

HessianPattern hessianPatternFromRows(const QVector<int>& offsets, const QVector<int>& members,
                                      int variableCount)
{
    return hessianPatternFromGroups(offsets.constData(), members.constData(),
                                    std::max(0, int(offsets.size()) - 1), variableCount);
}

int hessianPatternEntryCount(const HessianPattern& pattern)
{
    int count = 0;
    for (const std::map<int, int>& row : pattern)
        count += int(row.size());
    return count;
}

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

bool compareHessianPatterns(const HessianPattern& a, const HessianPattern& b)
{
    if (a.size() != b.size()) {
        qDebug() << "different number of maps!" << a.size() << b.size();
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (b[i].size() < a[i].size()) {
            qDebug() << "different number of influenced vars" << i << int(a[i].size())
                     << int(b[i].size());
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

void compareHessianPatternCounts(const HessianPattern& a, const HessianPattern& b)
{
    if (a.size() != b.size()) {
        qDebug() << "different number of maps!" << a.size() << b.size();
        return;
    }
    for (int i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size())
            qDebug() << "different number of influenced vars" << i << int(a[i].size())
                     << int(b[i].size());
}
