/*
 * Turns a polygon list into linked half-edges in three passes: face loops written side by side
 * into one block, a table of rows by from-vertex whose entries point into that block, and twins
 * found by searching the table. The order is fixed, since the table needs the finished block and
 * the twin search needs sorted rows. The queries use the same table, so a build that was cancelled
 * and emptied answers them with "none".
 */
#include "spatial/HalfEdgeTopology.h"

#include "services/threads/CancelToken.h"

#include <algorithm>

namespace TopologicalSymmetry {

namespace {

// An empty polygon passes, so callers must test the size separately.
bool namesOnlyVertices(const QVector<int>& polygon)
{
    return std::all_of(polygon.begin(), polygon.end(), [](int v) { return v >= 1; });
}

} // namespace

HalfEdgeTopology::HalfEdgeTopology(const QVector<QVector<int>>& polygons, bool keepOrientation,
                                   const Velm::CancelToken& cancel)
{
    // The short-circuit keeps a later pass from running on the half-built tables of a stopped one.
    if (!buildFaces(polygons, keepOrientation, cancel) || !buildLookup(cancel) || !linkTwins(cancel)) {
        clear();
        m_cancelled = true;
    }
}

bool HalfEdgeTopology::buildFaces(const QVector<QVector<int>>& polygons, bool keepOrientation,
                                  const Velm::CancelToken& cancel)
{
    size_t cornerTotal = 0;
    // Must count with the same filter as the loop below: if more half-edges were appended than
    // reserved, the block would move and the pointers already stored in earlier loops would
    // dangle.
    for (const QVector<int>& polygon : polygons)
        if (namesOnlyVertices(polygon))
            cornerTotal += size_t(polygon.size());
    m_storage.reserve(cornerTotal);
    m_faces.reserve(size_t(polygons.size()));

    for (int i = 0; i < polygons.size(); ++i) {
        if (Velm::cancelledAtStride(i, cancel))
            return false;
        // Added before the polygon is judged, so that face i belongs to polygon i even when it
        // gets no half-edges.
        m_faces.emplace_back();
        Face& face = m_faces.back();
        face.index = i;
        const QVector<int>& polygon = polygons[i];
        const int k = polygon.size();
        if (k == 0 || !namesOnlyVertices(polygon))
            continue;
        // Corner j of the reversed polygon is corner k - 1 - j of the polygon.
        const auto corner = [&polygon, k, keepOrientation](int j) {
            return keepOrientation ? polygon[j] : polygon[k - 1 - j];
        };
        const size_t first = m_storage.size();
        // For polygon 5, 6, 7 this yields 5->6, 6->7, 7->5, or reversed 7->6, 6->5, 5->7.
        for (int j = 0; j < k; ++j) {
            HalfEdge h;
            h.from = corner(j);
            h.to = corner((j + 1) % k);
            h.face = i;
            m_storage.push_back(h);
            m_maxVertex = std::max(m_maxVertex, h.from);
        }
        // A second loop, because next points at elements that must exist first. Adding k before
        // the modulo keeps prev in range: for k = 4, n = 0 gives 3.
        for (int n = 0; n < k; ++n) {
            HalfEdge* h = &m_storage[first + size_t(n)];
            h->next = &m_storage[first + size_t((n + 1) % k)];
            h->prev = &m_storage[first + size_t((n + k - 1) % k)];
        }
        face.halfEdges = FaceHalfEdges(&m_storage[first], k);
    }
    return true;
}

bool HalfEdgeTopology::buildLookup(const Velm::CancelToken& cancel)
{
    // Rows sized for every half-edge leaving a vertex; duplicates then
    // replace in creation order, so a later half-edge wins.
    const size_t rows = size_t(m_maxVertex) + 1;
    m_rowStarts.assign(rows + 1, 0);
    // Counted one slot up so that the running sum turns counts into row starts: from-vertices 1,
    // 1, 2 give 0, 0, 2, 1 and then 0, 0, 2, 3, so row 1 starts at 0 and row 2 at 2.
    for (const HalfEdge& h : m_storage)
        ++m_rowStarts[size_t(h.from) + 1];
    for (size_t v = 0; v < rows; ++v)
        m_rowStarts[v + 1] += m_rowStarts[v];
    m_rows.assign(m_storage.size(), nullptr);
    m_rowCounts.assign(rows, 0);
    for (size_t e = 0; e < m_storage.size(); ++e) {
        if (Velm::cancelledAtStride((long long)e, cancel))
            return false;
        insertHalfEdge(&m_storage[e]);
    }
    for (size_t v = 0; v < rows; ++v) {
        if (Velm::cancelledAtStride((long long)v, cancel))
            return false;
        HalfEdge** begin = m_rows.data() + m_rowStarts[v];
        // Sorts just the filled slots; duplicates leave null slots at a row's end, which the
        // comparison would dereference.
        std::sort(begin, begin + m_rowCounts[v], [](const HalfEdge* a, const HalfEdge* b) { return a->to < b->to; });
    }
    return true;
}

bool HalfEdgeTopology::linkTwins(const Velm::CancelToken& cancel)
{
    // Every half-edge names vertices up to m_maxVertex (each is the from of
    // the half-edge after it in its face), so the rows cover every to.
    for (size_t v = 0; v < m_rowCounts.size(); ++v) {
        if (Velm::cancelledAtStride((long long)v, cancel))
            return false;
        for (int s = 0; s < m_rowCounts[v]; ++s) {
            HalfEdge* h = m_rows[size_t(m_rowStarts[v] + s)];
            // Both directions come from the table, so twins point at each other. A one-corner
            // polygon's half-edge, such as 3->3, becomes its own twin.
            h->twin = halfEdge(h->to, h->from);
        }
    }
    return true;
}

void HalfEdgeTopology::clear()
{
    m_faces.clear();
    m_storage.clear();
    m_rowStarts.clear();
    m_rowCounts.clear();
    m_rows.clear();
    m_maxVertex = 0;
}

HalfEdge* HalfEdgeTopology::halfEdge(int from, int to) const
{
    if (from < 0 || size_t(from) >= m_rowCounts.size())
        return nullptr;
    HalfEdge* const* begin = m_rows.data() + m_rowStarts[size_t(from)];
    HalfEdge* const* end = begin + m_rowCounts[size_t(from)];
    // Finds the first entry whose to is not below the key, which may be a larger one or the row's
    // end; hence the test that follows.
    HalfEdge* const* found = std::lower_bound(begin, end, to, [](const HalfEdge* h, int key) { return h->to < key; });
    return found != end && (*found)->to == to ? *found : nullptr;
}

QList<int> HalfEdgeTopology::outgoingTargets(int vertex) const
{
    QList<int> targets;
    if (vertex < 0 || size_t(vertex) >= m_rowCounts.size())
        return targets;
    for (int s = 0; s < m_rowCounts[size_t(vertex)]; ++s)
        targets.append(m_rows[size_t(m_rowStarts[size_t(vertex)] + s)]->to);
    return targets;
}

// Scans linearly because rows are still unsorted during the build. Replacing in place keeps one
// entry per from and to, so a row never outgrows its counted slots.
void HalfEdgeTopology::insertHalfEdge(HalfEdge* halfEdge)
{
    const size_t row = size_t(halfEdge->from);
    HalfEdge** rowSlots = m_rows.data() + m_rowStarts[row];
    int& count = m_rowCounts[row];
    for (int s = 0; s < count; ++s) {
        if (rowSlots[s]->to == halfEdge->to) {
            rowSlots[s] = halfEdge;
            return;
        }
    }
    rowSlots[count++] = halfEdge;
}

QString describeFace(const Face& face)
{
    return QStringLiteral("<Face (%1)>").arg(face.index);
}

QString describeHalfEdge(const HalfEdge& halfEdge)
{
    return QStringLiteral("<HalfEdge (%1,%2)>").arg(halfEdge.from).arg(halfEdge.to);
}

} // namespace TopologicalSymmetry
