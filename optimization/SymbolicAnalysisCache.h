#pragma once
// SparseLMBackend::SymbolicAnalysisCache: what solveSparseLM may keep from
// one solve to the next while the normal-equation pattern stays: CHOLMOD's
// symbolic analysis (the fill-reducing ordering and the factor's structure,
// the costly part of a first factorisation) with CHOLMOD's workspace, and
// the lower compressed-column structure made from the caller's pattern, or
// one the caller made itself (setLowerStructure: no map pattern at all).
//
// Owned by the caller (the wrapping keeps one per graph level) and used by
// one solve at a time, never by two threads at once. Reuse never changes a
// result beyond rounding: the analysis is reused only for a normal matrix
// of exactly the analysed structure (order, column pointers and row indices
// compared) and any other structure is analysed afresh; the structure made
// from a HessianPattern is reused for the same pattern object while its
// size and entry count stay. A pattern edited in place without changing
// either must be followed by clear(); should it not be, couplings it lacks
// are still detected by the solve, which then uses the Jacobian's own
// structure.

#include "optimization/HessianPattern.h"
#include "services/threads/CancelToken.h"

#include <vector>

namespace SparseLMBackend {

class SymbolicAnalysisCache
{
public:
    SymbolicAnalysisCache() = default;
    ~SymbolicAnalysisCache();
    SymbolicAnalysisCache(const SymbolicAnalysisCache&) = delete;
    SymbolicAnalysisCache& operator=(const SymbolicAnalysisCache&) = delete;

    // Forgets everything kept; the next solve analyses again.
    void clear();
    // Symbolic analyses made through this cache since it was made or cleared.
    int analyses() const;

    // The CHOLMOD state handed to the core (created there when null).
    splm_cholmod_state** solverState() { return &m_solver; }

    // The lower structure of pattern (hessianPatternToLowerCcs) and its
    // entry count over both triangles; order is the pattern's size, or -1
    // when a key lies outside the variables. Made once per pattern.
    struct LowerStructure
    {
        int order = -1;
        int entryCount = 0;
        bool cancelled = false; // cut short by the cancel: not to be used
        std::vector<int> columnPointers;
        std::vector<int> rowIndices;
    };
    const LowerStructure& lowerStructure(const HessianPattern& pattern);

    // A structure made by the caller, used by every solve through this
    // cache that is handed no HessianPattern, until clear().
    void setLowerStructure(LowerStructure structure);
    const LowerStructure* givenStructure() const { return m_given ? &m_structure : nullptr; }

    // Analyses the given structure now and touches memory of its factor's
    // size, so that the first solve through this cache neither analyses nor
    // waits for fresh pages: a wrapping prepares the next level on another
    // thread while it solves the current one. Nothing else may use the cache
    // meanwhile. False without a usable given structure or when the analysis
    // fails; the first solve then analyses as it would have.
    bool prepare();

private:
    splm_cholmod_state* m_solver = nullptr;
    const HessianPattern* m_pattern = nullptr;
    int m_patternSize = -1;
    bool m_given = false;
    LowerStructure m_structure;
};

// The lower structure of a pattern as the cache keeps it.
SymbolicAnalysisCache::LowerStructure lowerStructureOf(const HessianPattern& pattern);

// The lower structure of computeNodeGraphHessianPattern(nodeGraph,
// influences, triangles), made from flat arrays: a few bytes per entry where
// the map pattern takes tens. Order -1 when an index lies outside the nodes.
// A fine level's structure takes about a second: once cancel reads true the
// making ends with an empty structure marked cancelled, not to be used.
SymbolicAnalysisCache::LowerStructure nodeGraphLowerStructure(const Velm::VCompressedRows<int>& nodeGraph,
                                                              const Velm::VCompressedRows<int>& influences,
                                                              const QVector<int>& triangles,
                                                              const Velm::CancelToken& cancel = Velm::CancelToken());

} // namespace SparseLMBackend
