#include "spatial/HalfEdgeTopology.h"

#include <algorithm>

namespace TopologicalSymmetry {

namespace {

bool namesOnlyVertices(const QVector<int>& polygon)
{
    return std::all_of(polygon.begin(), polygon.end(), [](int v) { return v >= 1; });
}

} // namespace

HalfEdgeTopology::HalfEdgeTopology(const QVector<QVector<int>>& polygons, bool keepOrientation)
{
    size_t cornerTotal = 0;
    int largest = 0;
    for (const QVector<int>& polygon : polygons) {
        if (!namesOnlyVertices(polygon))
            continue;
        cornerTotal += size_t(polygon.size());
        for (int v : polygon)
            largest = std::max(largest, v);
    }
    m_storage.reserve(cornerTotal);
    m_faces.reserve(polygons.size());

    QVector<int> corners;
    for (int i = 0; i < polygons.size(); ++i) {
        Face* face = new Face;
        face->index = i;
        m_faces.append(face);
        if (!namesOnlyVertices(polygons[i]))
            continue;
        corners = polygons[i];
        if (!keepOrientation)
            std::reverse(corners.begin(), corners.end());
        const int k = corners.size();
        if (k == 0)
            continue;
        const size_t first = m_storage.size();
        for (int j = 0; j < k; ++j) {
            HalfEdge h;
            h.from = corners[j];
            h.to = corners[(j + 1) % k];
            h.face = i;
            m_storage.push_back(h);
        }
        face->halfEdges.resize(k);
        for (int n = 0; n < k; ++n) {
            HalfEdge* h = &m_storage[first + size_t(n)];
            h->next = &m_storage[first + size_t((n + 1) % k)];
            h->prev = &m_storage[first + size_t((n + k - 1) % k)];
            face->halfEdges[n] = h;
        }
    }

    // Rows sized for every half-edge leaving a vertex; duplicates then
    // replace in creation order, so a later half-edge wins.
    const size_t rows = size_t(largest) + 1;
    m_rowStarts.assign(rows + 1, 0);
    for (const HalfEdge& h : m_storage)
        ++m_rowStarts[size_t(h.from) + 1];
    for (size_t v = 0; v < rows; ++v)
        m_rowStarts[v + 1] += m_rowStarts[v];
    m_rows.assign(m_storage.size(), nullptr);
    m_rowCounts.assign(rows, 0);
    for (HalfEdge& h : m_storage)
        insertHalfEdge(&h);
    for (size_t v = 0; v < rows; ++v) {
        HalfEdge** begin = m_rows.data() + m_rowStarts[v];
        std::sort(begin, begin + m_rowCounts[v], [](const HalfEdge* a, const HalfEdge* b) { return a->to < b->to; });
    }

    for (size_t v = 0; v < rows; ++v) {
        for (int s = 0; s < m_rowCounts[v]; ++s) {
            HalfEdge* h = m_rows[size_t(m_rowStarts[v] + s)];
            h->twin = halfEdge(h->to, h->from);
            m_maxVertex = std::max(m_maxVertex, std::max(h->from, h->to));
        }
    }
}

HalfEdgeTopology::~HalfEdgeTopology()
{
    qDeleteAll(m_faces);
}

HalfEdge* HalfEdgeTopology::halfEdge(int from, int to) const
{
    if (from < 0 || size_t(from) >= m_rowCounts.size())
        return nullptr;
    HalfEdge* const* begin = m_rows.data() + m_rowStarts[size_t(from)];
    HalfEdge* const* end = begin + m_rowCounts[size_t(from)];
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
