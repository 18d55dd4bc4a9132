/*
 * Produces the walk one vertex per call of next(), either live from the half-edges or by replaying
 * a stored list. A live walk takes faces from a queue, goes round each one, queues unmarked faces
 * across its edges and returns vertices not marked before. reset() chooses the start and clears
 * the marks of the previous walk. cacheWalksFrom() drives the same reset() and next() to record
 * its lists, so it has to run with replay only switched off, or the starts it records would give
 * empty walks.
 */
#include "spatial/FaceRingWalker.h"

#include "services/threads/CancelToken.h"

#include <climits>

namespace TopologicalSymmetry {

FaceRingWalker::FaceRingWalker(const HalfEdgeTopology* topology)
    : m_topology(topology), m_vertexMarks(topology->vertexCount(), 0), m_faceMarks(topology->faceCount(), 0),
      m_markedVertices(topology->vertexCount(), 0), m_markedFaces(topology->faceCount(), 0)
{}

void FaceRingWalker::clearMarks(QVector<int>& marks, const QVector<int>& marked, int& markedCount)
{
    // With 1000 marks, up to 199 set ones are undone singly and from 200 on the whole array is
    // filled. A new walker comes here with a count of INT_MAX, which takes the fill and so never
    // reads the list.
    if (markedCount >= marks.size() / 5) {
        marks.fill(0);
    } else {
        for (int i = 0; i < markedCount; ++i)
            marks[marked[i]] = 0;
    }
    markedCount = 0;
}

void FaceRingWalker::reset(int from, int to)
{
    m_startFrom = from;
    m_startTo = to;
    m_queue.clear();
    m_queueHead = 0;
    // Dropped because it points into m_cache, whose entries may be replaced before the next walk
    // begins.
    m_replayed = nullptr;
    clearMarks(m_vertexMarks, m_markedVertices, m_markedVertexCount);
    clearMarks(m_faceMarks, m_markedFaces, m_markedFaceCount);
    m_state = Begin;
}

void FaceRingWalker::reset(const QVector<int>& edge)
{
    if (edge.size() >= 2)
        reset(edge[0], edge[1]);
    else
        reset(0, 0); // no topology has a half-edge at 0
}

bool FaceRingWalker::hasHalfEdge(const QVector<int>& edge) const
{
    return edge.size() >= 2 && hasHalfEdge(edge[0], edge[1]);
}

bool FaceRingWalker::isCached(int from, int to) const
{
    return from == m_cachedVertex && m_cache.contains(to);
}

bool FaceRingWalker::isCached(const QVector<int>& edge) const
{
    return edge.size() >= 2 && isCached(edge[0], edge[1]);
}

void FaceRingWalker::markVertex(int vertex)
{
    // Callers mark a vertex only while its mark is clear, so the list, sized to the vertex count,
    // cannot overflow.
    m_vertexMarks[vertex] = 1;
    m_markedVertices[m_markedVertexCount++] = vertex;
}

bool FaceRingWalker::next(int& vertex)
{
    for (;;) {
        switch (m_state) {
        case Begin: {
            if (isCached(m_startFrom, m_startTo)) {
                m_replayed = &*m_cache.constFind(m_startTo);
                m_cacheIndex = 0;
                m_state = Replay;
                continue;
            }
            HalfEdge* start = m_replayOnly ? nullptr : m_topology->halfEdge(m_startFrom, m_startTo);
            if (!start) {
                m_state = Finished;
                return false;
            }
            m_current = start;
            // The start face stays unmarked: a neighbour may queue it again,
            // and walking it a second time yields nothing new.
            m_queue.push_back(start);
            markVertex(m_startFrom);
            m_state = TakeEntry;
            vertex = m_startFrom;
            return true;
        }
        case TakeEntry:
            if (m_queueHead == m_queue.size()) {
                m_state = Finished;
                return false;
            }
            m_entry = m_queue[m_queueHead++];
            m_current = m_entry;
            m_state = WalkLoop;
            continue;
        case WalkLoop:
            for (;;) {
                HalfEdge* h = m_current;
                // The state is switched before the last half-edge is handled, because that
                // half-edge may still return a vertex. The next call then starts with a new queue
                // entry instead of going round this face again.
                if (h->next == m_entry)
                    m_state = TakeEntry;
                HalfEdge* twin = h->twin;
                // No twin means a border edge. The face is marked on queuing, not on walking, so
                // two neighbours cannot both queue it.
                if (twin && m_faceMarks[twin->face] == 0) {
                    m_queue.push_back(twin);
                    m_faceMarks[twin->face] = 1;
                    m_markedFaces[m_markedFaceCount++] = twin->face;
                }
                // Advanced before the possible return, so the next call resumes at the following
                // half-edge.
                m_current = h->next;
                if (m_vertexMarks[h->to] != 1) {
                    markVertex(h->to);
                    vertex = h->to;
                    return true;
                }
                if (m_state == TakeEntry)
                    break;
            }
            continue;
        case Replay:
            if (m_cacheIndex == m_replayed->size()) {
                m_state = Finished;
                return false;
            }
            vertex = m_replayed->at(m_cacheIndex++);
            return true;
        case Finished:
        default:
            return false;
        }
    }
}

bool FaceRingWalker::cacheWalksFrom(int vertex, const Velm::CancelToken& cancel)
{
    // Recording overwrites the start through reset(), so it is saved here and set again at the
    // end. The restored walk begins anew, not where it had stopped.
    const int savedFrom = m_startFrom;
    const int savedTo = m_startTo;
    m_cache.clear();
    m_cachedVertex = vertex;
    const QList<int> targets = m_topology->outgoingTargets(vertex);
    bool whole = true;
    for (int t : targets) {
        reset(vertex, t);
        QVector<int> walk;
        int v = 0;
        while (whole && next(v)) {
            walk.append(v);
            whole = !Velm::cancelledAtStride(walk.size(), cancel);
        }
        if (!whole)
            break;
        m_cache.insert(t, walk);
    }
    // A partial cache would make some starts replay and others not, so a cancelled run drops all
    // of it, and -1 takes the place of the vertex.
    if (!whole) {
        m_cache.clear();
        m_cachedVertex = -1;
    }
    reset(savedFrom, savedTo);
    return whole;
}

} // namespace TopologicalSymmetry
