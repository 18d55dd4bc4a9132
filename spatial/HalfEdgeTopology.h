#pragma once
// Half-edge connectivity of a polygon list (see SymmetryPolygonList.h), built
// either in the polygons' own corner order or with every polygon reversed:
// the reversed one is the connectivity of the mirror image, which the
// topological symmetry search walks in step with the original.
//
// Contract: built once, never changed; the topology owns every face and
// half-edge it created, also a half-edge that a later duplicate (same from
// and to) displaced from the lookup: it stays in its face loop without a
// twin. A polygon holding a corner that is not a vertex number (below 1)
// gets a face without half-edges, so every half-edge names vertices in
// 1 .. vertexCount() - 1. Queries with any other vertex number answer "none"
// without reading outside the tables. One thread at a time; no locks.

#include <QList>
#include <QString>
#include <QVector>

#include <vector>

namespace TopologicalSymmetry {

struct HalfEdge
{
    int from = 0;
    int to = 0;
    int face = -1;
    HalfEdge* prev = nullptr;
    HalfEdge* next = nullptr;
    // The half-edge to -> from of the same topology, null on a boundary.
    HalfEdge* twin = nullptr;
};

struct Face
{
    int index = -1;
    QVector<HalfEdge*> halfEdges;
};

class HalfEdgeTopology
{
public:
    HalfEdgeTopology(const QVector<QVector<int>>& polygons, bool keepOrientation);
    ~HalfEdgeTopology();
    HalfEdgeTopology(const HalfEdgeTopology&) = delete;
    HalfEdgeTopology& operator=(const HalfEdgeTopology&) = delete;

    // Largest vertex number of any half-edge, plus 1 (1 without half-edges).
    int vertexCount() const { return m_maxVertex + 1; }
    int faceCount() const { return m_faces.size(); }
    const Face* face(int index) const { return index >= 0 && index < m_faces.size() ? m_faces[index] : nullptr; }

    // Null when the topology has no half-edge from -> to.
    HalfEdge* halfEdge(int from, int to) const;
    bool hasHalfEdge(int from, int to) const { return halfEdge(from, to) != nullptr; }
    // The to-vertices of the half-edges leaving vertex, ascending.
    QList<int> outgoingTargets(int vertex) const;

private:
    // Makes the half-edge the one found under its from and to (building only).
    void insertHalfEdge(HalfEdge* halfEdge);

    // All half-edges in one block, reserved up front so that the pointers
    // held by faces, twins and the lookup never move.
    std::vector<HalfEdge> m_storage;
    // The lookup: per from-vertex a row of the half-edges leaving it, sorted
    // by to, found by binary search (cheaper than nested hashes and without
    // an allocation per vertex).
    std::vector<int> m_rowStarts;
    std::vector<int> m_rowCounts;
    std::vector<HalfEdge*> m_rows;
    QVector<Face*> m_faces;
    int m_maxVertex = 0;
};

// Debug texts: "<Face (3)>", "<HalfEdge (1,2)>".
QString describeFace(const Face& face);
QString describeHalfEdge(const HalfEdge& halfEdge);

} // namespace TopologicalSymmetry
