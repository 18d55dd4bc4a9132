#pragma once
// Resumable breadth-first walk over the faces of a HalfEdgeTopology from a
// start half-edge: once around the start face, then around every face queued
// through the twin of a passed half-edge, each face from the half-edge it was
// entered by. It yields every vertex number reached through shared edges
// exactly once, in an order that depends only on connectivity and on the
// start half-edge, so walkers started on corresponding half-edges of two
// corresponding topologies yield corresponding sequences.
//
// The walker can keep the complete walks from one vertex (cacheWalksFrom);
// a later walk from a cached half-edge is replayed without touching marks.
// Marks are cleared sparsely on reset: a walk that stopped after a few steps
// costs what it touched, not the size of the mesh.
//
// Contract: does not own the topology, which must outlive it. A start
// half-edge that the topology lacks gives an empty walk. One thread; no locks.

#include "services/threads/CancelToken.h"
#include "spatial/HalfEdgeTopology.h"

#include <QHash>
#include <QVector>

#include <vector>

namespace TopologicalSymmetry {

class FaceRingWalker
{
public:
    explicit FaceRingWalker(const HalfEdgeTopology* topology);

    void reset(int from, int to);
    // edge holds from and to; anything shorter gives an empty walk.
    void reset(const QVector<int>& edge);
    // The next vertex number of the walk; false once it is over (and on
    // every call after that until the next reset).
    bool next(int& vertex);

    bool hasHalfEdge(int from, int to) const { return m_topology->hasHalfEdge(from, to); }
    bool hasHalfEdge(const QVector<int>& edge) const;
    bool isCached(const QVector<int>& edge) const;
    bool isCached(int from, int to) const;
    // Records the walks from every half-edge leaving vertex, replacing the
    // cache, and returns to the start half-edge set before. Each walk can
    // cover the whole mesh, so cancel is read every few thousand steps
    // (Velm::cancelReadStride); once it reads true the cache is left empty
    // and the answer is false.
    bool cacheWalksFrom(int vertex, const Velm::CancelToken& cancel = Velm::CancelToken());
    // With replay only, a start that is not cached gives an empty walk.
    void setReplayOnly(bool replayOnly) { m_replayOnly = replayOnly; }

private:
    enum State
    {
        Begin = 0,
        TakeEntry = 1,
        WalkLoop = 2,
        Finished = 3,
        Replay = 4
    };

    void clearMarks(QVector<int>& marks, const QVector<int>& marked, int& markedCount);
    void markVertex(int vertex);

    const HalfEdgeTopology* m_topology;
    int m_startFrom = 0;
    int m_startTo = 0;
    State m_state = Begin;
    QVector<int> m_vertexMarks;
    QVector<int> m_faceMarks;
    std::vector<HalfEdge*> m_queue;
    size_t m_queueHead = 0;
    HalfEdge* m_entry = nullptr;
    HalfEdge* m_current = nullptr;
    int m_cacheIndex = 0;
    const QVector<int>* m_replayed = nullptr;
    QHash<int, QVector<int>> m_cache;
    int m_cachedVertex = -1;
    bool m_replayOnly = false;
    QVector<int> m_markedVertices;
    int m_markedVertexCount = INT_MAX;
    QVector<int> m_markedFaces;
    int m_markedFaceCount = INT_MAX;
};

} // namespace TopologicalSymmetry
