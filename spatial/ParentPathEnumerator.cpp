/*
 * Scans a target's table row and yields one four-vertex path for each neighbour nearer to the
 * root. reset() arms a target, and each next() call resumes the scan until it returns false. A
 * path extends the start stored for its parent, so vertices nearer to the root must have been
 * enumerated before farther ones.
 */
#include "spatial/ParentPathEnumerator.h"

namespace TopologicalSymmetry {

ParentPathEnumerator::ParentPathEnumerator(const VertexNeighbourTable* table, int root)
    : m_table(table), m_root(root), m_distances(breadthFirstDistances(*table, root)),
      m_pathStarts(2 * size_t(table->rowCount()), 0), m_hasPathStart(size_t(table->rowCount()), 0)
{}

void ParentPathEnumerator::reset(int target)
{
    m_target = target;
    m_state = Begin;
}

bool ParentPathEnumerator::next(QVector<int>& path)
{
    path.resize(4);
    if (m_state == Begin) {
        if (m_target == m_root || !m_table->contains(m_target) || !m_table->contains(m_root)) {
            m_state = Finished;
            return false;
        }
        m_neighbourIndex = 0;
        m_state = ScanParents;
    }
    if (m_state != ScanParents)
        return false;

    const int* row = m_table->row(m_target);
    const int count = m_table->neighbourCount(m_target);
    const int targetDistance = m_distances[m_target];
    while (m_neighbourIndex < count) {
        // The index moves on before the test, so the next call resumes behind the parent just
        // returned.
        const int p = row[m_neighbourIndex++];
        if (m_distances[p] >= targetDistance)
            continue;
        int* start = &m_pathStarts[2 * size_t(m_target)];
        // The root is refused as a target above, so it never gets a stored start.
        if (!m_hasPathStart[size_t(p)]) {
            // p is the root: the target is one of its neighbours.
            start[0] = m_root;
            start[1] = m_target;
            path[0] = p;
            path[1] = m_target;
            path[2] = p;
            path[3] = m_target;
        } else {
            // With root 0 and edges 0-1 and 1-2, target 1 stores (0, 1) and target 2 then yields
            // (0, 1, 1, 2).
            start[0] = m_pathStarts[2 * size_t(p)];
            start[1] = m_pathStarts[2 * size_t(p) + 1];
            path[0] = start[0];
            path[1] = start[1];
            path[2] = p;
            path[3] = m_target;
        }
        m_hasPathStart[size_t(m_target)] = 1;
        return true;
    }
    return false;
}

} // namespace TopologicalSymmetry
