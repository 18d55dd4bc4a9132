/*
 * Runs the search as a state machine that can stop midway and resume on the next call. TakeVertex
 * pops a queued vertex, TakeNeighbour and Visit turn its next unvisited neighbour into the target,
 * and DrainParents hands out that target's paths one per call. The whole position is kept in
 * members, so next() can return from inside its loop without losing its place.
 */
#include "spatial/CandidatePathEnumerator.h"

namespace TopologicalSymmetry {

CandidatePathEnumerator::CandidatePathEnumerator(const VertexNeighbourTable* table, int root, int depthLimit)
    : m_table(table), m_root(root), m_visited(size_t(table->rowCount()), 0),
      m_parents(new ParentPathEnumerator(table, root))
{
    setDepthLimit(depthLimit);
    if (!table->contains(root)) {
        m_state = Finished;
        return;
    }
    m_vertexQueue.push_back(root);
    m_depthQueue.push_back(0);
    m_visited[size_t(root)] = 1;
}

CandidatePathEnumerator::~CandidatePathEnumerator() = default;

void CandidatePathEnumerator::setDepthLimit(int depthLimit)
{
    // Read only when a target is visited, so a change in mid-search does not remove vertices
    // already queued.
    m_depthLimit = depthLimit <= 0 ? INT_MAX : depthLimit;
}

bool CandidatePathEnumerator::next(QVector<int>& path)
{
    for (;;) {
        switch (m_state) {
        case TakeVertex:
            if (m_queueHead == m_vertexQueue.size()) {
                m_state = Finished;
                return false;
            }
            m_current = m_vertexQueue[m_queueHead];
            m_currentDepth = m_depthQueue[m_queueHead];
            ++m_queueHead;
            m_neighbourIndex = 0;
            m_state = TakeNeighbour;
            break;
        case TakeNeighbour:
            if (m_neighbourIndex >= m_table->neighbourCount(m_current)) {
                m_state = TakeVertex;
                break;
            }
            m_neighbour = m_table->row(m_current)[m_neighbourIndex++];
            m_state = Visit;
            break;
        case Visit:
            if (m_visited[size_t(m_neighbour)]) {
                m_state = TakeNeighbour;
                break;
            }
            // Marked when found, not when popped, so a vertex reachable from two queued vertices
            // becomes a target once. One too deep to be expanded still gets its paths.
            m_visited[size_t(m_neighbour)] = 1;
            // Widened: the limit may be INT_MAX.
            if (qint64(m_currentDepth) + 2 < qint64(m_depthLimit)) {
                m_vertexQueue.push_back(m_neighbour);
                m_depthQueue.push_back(m_currentDepth + 1);
            }
            m_parents->reset(m_neighbour);
            m_state = DrainParents;
            break;
        case DrainParents:
            // The state stays DrainParents on success, so the next call goes on with this target's
            // parents.
            if (m_parents->next(path))
                return true;
            m_state = TakeNeighbour;
            break;
        case Finished:
        default:
            return false;
        }
    }
}

} // namespace TopologicalSymmetry
