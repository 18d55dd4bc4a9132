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
//
// Cancelling: the build reads cancel every few thousand polygons and half-
// edges (Velm::cancelReadStride); once it reads true the build stops and the
// topology is left empty (no faces, no half-edges), which cancelled() tells.

#include "services/threads/CancelToken.h"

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

// The half-edges of one face, in corner order: a view of the topology's
// storage, where each face's half-edges lie side by side.
class FaceHalfEdges
{
public:
    class Iterator
    {
    public:
        explicit Iterator(HalfEdge* at) : m_at(at) {}
        HalfEdge* operator*() const { return m_at; }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        HalfEdge* m_at;
    };

    FaceHalfEdges() = default;
    FaceHalfEdges(HalfEdge* first, int count) : m_first(first), m_count(count) {}
    Iterator begin() const { return Iterator(m_first); }
    Iterator end() const { return Iterator(m_first + m_count); }
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    HalfEdge* first() const { return m_first; }

private:
    HalfEdge* m_first = nullptr;
    int m_count = 0;
};

struct Face
{
    int index = -1;
    FaceHalfEdges halfEdges;
};

class HalfEdgeTopology
{
public:
    HalfEdgeTopology(const QVector<QVector<int>>& polygons, bool keepOrientation,
                     const Velm::CancelToken& cancel = Velm::CancelToken());
    HalfEdgeTopology(const HalfEdgeTopology&) = delete;
    HalfEdgeTopology& operator=(const HalfEdgeTopology&) = delete;

    // True when a cancel stopped the build; the topology is then empty.
    bool cancelled() const { return m_cancelled; }
    // Largest vertex number of any half-edge, plus 1 (1 without half-edges).
    int vertexCount() const { return m_maxVertex + 1; }
    int faceCount() const { return int(m_faces.size()); }
    const Face* face(int index) const
    {
        return index >= 0 && size_t(index) < m_faces.size() ? &m_faces[size_t(index)] : nullptr;
    }

    // Null when the topology has no half-edge from -> to.
    HalfEdge* halfEdge(int from, int to) const;
    bool hasHalfEdge(int from, int to) const { return halfEdge(from, to) != nullptr; }
    // The to-vertices of the half-edges leaving vertex, ascending.
    QList<int> outgoingTargets(int vertex) const;

private:
    // The build's steps; each answers false once it read the cancel set.
    bool buildFaces(const QVector<QVector<int>>& polygons, bool keepOrientation, const Velm::CancelToken& cancel);
    bool buildLookup(const Velm::CancelToken& cancel);
    bool linkTwins(const Velm::CancelToken& cancel);
    // Makes the half-edge the one found under its from and to (building only).
    void insertHalfEdge(HalfEdge* halfEdge);
    // Drops every face and half-edge (a cancelled build).
    void clear();

    // All half-edges in one block, reserved up front so that the pointers
    // held by faces, twins and the lookup never move; faces in another. A
    // topology of a million faces is so freed in a few blocks, at once.
    std::vector<HalfEdge> m_storage;
    // The lookup: per from-vertex a row of the half-edges leaving it, sorted
    // by to, found by binary search (cheaper than nested hashes and without
    // an allocation per vertex).
    std::vector<int> m_rowStarts;
    std::vector<int> m_rowCounts;
    std::vector<HalfEdge*> m_rows;
    std::vector<Face> m_faces;
    int m_maxVertex = 0;
    bool m_cancelled = false;
};

// Debug texts: "<Face (3)>", "<HalfEdge (1,2)>".
QString describeFace(const Face& face);
QString describeHalfEdge(const HalfEdge& halfEdge);

} // namespace TopologicalSymmetry
