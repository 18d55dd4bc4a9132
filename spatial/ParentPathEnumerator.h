#pragma once
// For one target vertex at a time, the candidate paths (a0, a1, b1, b0) of
// the symmetry search that end at the target: one per parent (a neighbour one
// edge nearer to the root), in row order. a0 -> a1 is the first edge of a
// shortest path from the root, b1 -> b0 its last edge. Each vertex keeps one
// path start, the one that came with its last parent, and later targets
// build on it, so not every shortest path is tried.
//
// Contract: does not own the table. Distances from the root are computed
// once by the constructor. A root or target outside the table yields
// nothing. One thread; no locks.

#include "spatial/VertexNeighbourTable.h"

#include <QVector>

#include <vector>

namespace TopologicalSymmetry {

class ParentPathEnumerator
{
public:
    ParentPathEnumerator(const VertexNeighbourTable* table, int root);

    void reset(int target);
    // path becomes four vertex numbers; false when the target has no parent left.
    bool next(QVector<int>& path);

private:
    enum State
    {
        Idle = 0,
        Finished = 1,
        ScanParents = 2,
        Begin = 3
    };

    const VertexNeighbourTable* m_table;
    int m_root;
    int m_target = -1;
    QVector<int> m_distances;
    State m_state = Idle;
    int m_neighbourIndex = 0;
    // Two vertex numbers per vertex: the first edge of its stored path start.
    std::vector<int> m_pathStarts;
    std::vector<char> m_hasPathStart;
};

} // namespace TopologicalSymmetry
