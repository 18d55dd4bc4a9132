/*
 * Keeps CHOLMOD's state and one lower-triangle structure between solves. The structure is either
 * made from a HessianPattern by lowerStructure() or handed over through setLowerStructure(); both
 * share m_structure, so one replaces the other, and m_given tells which is current.
 */
#include "optimization/SymbolicAnalysisCache.h"

#include <utility>

namespace SparseLMBackend {

SymbolicAnalysisCache::~SymbolicAnalysisCache()
{
    clear();
}

void SymbolicAnalysisCache::clear()
{
    if (m_solver)
        splm_Axb_CHOLMOD(nullptr, nullptr, &m_solver, 3, nullptr);
    m_pattern = nullptr;
    m_patternSize = -1;
    m_given = false;
    m_structure = LowerStructure();
}

void SymbolicAnalysisCache::setLowerStructure(LowerStructure structure)
{
    m_structure = std::move(structure);
    m_pattern = nullptr;
    m_patternSize = -1;
    m_given = true;
}

bool SymbolicAnalysisCache::prepare()
{
    // Compressed columns need order + 1 pointers: order 3 takes 4. The order -1 that marks an
    // out-of-range key is refused here.
    if (!m_given || m_structure.order < 0 || m_structure.columnPointers.size() != size_t(m_structure.order) + 1)
        return false;
    return splm_cholmod_prepare(m_structure.order, m_structure.columnPointers.data(), m_structure.rowIndices.data(),
                                &m_solver)
           == SPLM_AXB_SOLVED;
}

int SymbolicAnalysisCache::analyses() const
{
    return splm_cholmod_analyses(m_solver);
}

const SymbolicAnalysisCache::LowerStructure& SymbolicAnalysisCache::lowerStructure(const HessianPattern& pattern)
{
    m_given = false;
    if (m_pattern != &pattern || m_patternSize != pattern.size()
        || m_structure.entryCount != hessianPatternEntryCount(pattern)) {
        m_structure = lowerStructureOf(pattern);
        m_pattern = &pattern;
        m_patternSize = pattern.size();
    }
    return m_structure;
}

SymbolicAnalysisCache::LowerStructure lowerStructureOf(const HessianPattern& pattern)
{
    SymbolicAnalysisCache::LowerStructure s;
    s.entryCount = hessianPatternEntryCount(pattern);
    s.columnPointers.resize(size_t(pattern.size()) + 1);
    // At least one slot, so that data() points at storage even for an empty pattern.
    s.rowIndices.resize(size_t(s.entryCount > 0 ? s.entryCount : 1));
    hessianPatternToLowerCcs(pattern, s.columnPointers.data(), s.rowIndices.data());
    // entryCount covers both triangles, so the buffer is trimmed to what was written: a full 2 by
    // 2 pattern counts 4 but keeps 3.
    s.rowIndices.resize(size_t(s.columnPointers.back()));
    bool inRange = true;
    // Map keys are sorted, so the first and last bound the whole row.
    for (const std::map<int, int>& row : pattern)
        if (!row.empty() && (row.begin()->first < 0 || row.rbegin()->first >= pattern.size()))
            inRange = false;
    s.order = inRange ? pattern.size() : -1;
    return s;
}

} // namespace SparseLMBackend
