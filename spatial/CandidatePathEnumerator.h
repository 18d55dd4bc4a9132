#pragma once
// The guesses of the topological symmetry search from one root, one at a
// time: a resumable breadth-first search over the neighbour table makes every
// reached vertex (the root excepted) the target once, nearest first, and the
// ParentPathEnumerator yields a candidate path (root, a1, b1, target) through
// each of the target's parents before the next target is visited.
//
// A target at depth d is expanded only when d + 1 is below the depth limit
// (0 or below: no limit), so limit 3 guesses the vertices one and two edges
// from the root and limit 1 or 2 only its neighbours.
//
// Contract: does not own the table. A root outside the table or without
// neighbours yields nothing. One thread; no locks.

#include "spatial/ParentPathEnumerator.h"
#include "spatial/VertexNeighbourTable.h"

#include <QVector>

#include <memory>
#include <vector>

namespace TopologicalSymmetry {

class CandidatePathEnumerator
{
public:
    CandidatePathEnumerator(const VertexNeighbourTable* table, int root, int depthLimit);
    ~CandidatePathEnumerator();
    CandidatePathEnumerator(const CandidatePathEnumerator&) = delete;
    CandidatePathEnumerator& operator=(const CandidatePathEnumerator&) = delete;

    // The next candidate path (four vertex numbers); false when none is left,
    // and on every later call.
    bool next(QVector<int>& path);
    void setDepthLimit(int depthLimit);

private:
    enum State
    {
        Finished = 1,
        TakeVertex = 2,
        TakeNeighbour = 3,
        Visit = 4,
        DrainParents = 5
    };

    const VertexNeighbourTable* m_table;
    int m_root;
    State m_state = TakeVertex;
    std::vector<int> m_vertexQueue;
    std::vector<int> m_depthQueue;
    size_t m_queueHead = 0;
    std::vector<char> m_visited;
    int m_current = 0;
    int m_currentDepth = 0;
    int m_neighbourIndex = 0;
    int m_neighbour = 0;
    std::unique_ptr<ParentPathEnumerator> m_parents;
    int m_depthLimit = INT_MAX;
};

} // namespace TopologicalSymmetry
