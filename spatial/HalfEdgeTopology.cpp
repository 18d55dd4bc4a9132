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
    // One block for all half-edges: reserved up front so that the pointers
    // held by faces, twins and the lookup never move.
    size_t cornerTotal = 0;
    for (const QVector<int>& polygon : polygons)
        if (namesOnlyVertices(polygon))
            cornerTotal += size_t(polygon.size());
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
            insertHalfEdge(&m_storage.back());
        }
        face->halfEdges.resize(k);
        for (int n = 0; n < k; ++n) {
            HalfEdge* h = &m_storage[first + size_t(n)];
            h->next = &m_storage[first + size_t((n + 1) % k)];
            h->prev = &m_storage[first + size_t((n + k - 1) % k)];
            face->halfEdges[n] = h;
        }
    }

    for (auto outer = m_halfEdges.cbegin(); outer != m_halfEdges.cend(); ++outer) {
        for (auto inner = outer.value().cbegin(); inner != outer.value().cend(); ++inner) {
            HalfEdge* h = inner.value();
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
    const auto outer = m_halfEdges.constFind(from);
    if (outer == m_halfEdges.cend())
        return nullptr;
    return outer.value().value(to, nullptr);
}

QList<int> HalfEdgeTopology::outgoingTargets(int vertex) const
{
    const auto outer = m_halfEdges.constFind(vertex);
    if (outer == m_halfEdges.cend())
        return {};
    return outer.value().keys();
}

void HalfEdgeTopology::insertHalfEdge(HalfEdge* halfEdge)
{
    m_halfEdges[halfEdge->from].insert(halfEdge->to, halfEdge);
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
