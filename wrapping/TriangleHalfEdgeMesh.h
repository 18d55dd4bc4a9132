#pragma once
// Half-edge surface over which geodesic distances are propagated. Built once
// from flat polygon lists (the wrapping passes triangles) and read-only
// afterwards.
//
// Layout: one face half-edge per input corner, in corner order (the half-edge
// of face f at corner i has index faceStarts[f] + i and runs from corner i to
// corner i + 1), followed by one boundary half-edge (face -1) for every face
// half-edge without a partner. Boundary loops run against the faces.
//
// Contract: a value; copies share the arrays. Safe to read from several
// threads at once. Input that breaks the polygon layout (an index outside the
// positions, a face of fewer than three corners, starts that are not the
// running sums of the sizes) is not built: the mesh then has the positions but
// no faces, and the manifold report is false (polygonInputError says why).
// Edges used by more than two faces or twice in one direction leave twins that
// do not point back; every walk around a vertex still ends, since it takes at
// most as many steps as half-edges leave the vertex.

#include <QString>
#include <QVector3D>
#include <QVector>

namespace DeformationGraphRoutine {

struct HalfEdge
{
    int target = -1;
    int face = -1;
    int next = -1;
    int prev = -1;
    int twin = -1;

    bool operator==(const HalfEdge& other) const
    {
        return target == other.target && face == other.face && next == other.next && prev == other.prev
               && twin == other.twin;
    }
    bool operator!=(const HalfEdge& other) const { return !(*this == other); }
};

class TriangleHalfEdgeMesh
{
public:
    TriangleHalfEdgeMesh() = default;
    // faceStarts[f] is the first corner of face f (entries beyond the face
    // count are not read). manifold, when given, receives the manifold report.
    TriangleHalfEdgeMesh(const QVector<QVector3D>& positions, const QVector<int>& vertexIndices,
                         const QVector<int>& faceSizes, const QVector<int>& faceStarts, bool* manifold);
    // Takes the arrays as they are.
    TriangleHalfEdgeMesh(const QVector<QVector3D>& positions, const QVector<int>& vertexHalfEdges,
                         const QVector<HalfEdge>& halfEdges, const QVector<int>& faceHalfEdges);

    // Why the polygon lists cannot be built, or an empty string.
    static QString polygonInputError(int positionCount, const QVector<int>& vertexIndices,
                                     const QVector<int>& faceSizes, const QVector<int>& faceStarts);

    QVector<QVector3D> positions() const { return positionTable; }
    QVector3D position(int vertex) const { return positionTable[vertex]; }
    int vertexCount() const { return vertexHalfEdgeTable.size(); }
    int faceCount() const { return faceHalfEdgeTable.size(); }
    int vertexHalfEdge(int vertex) const { return vertexHalfEdgeTable[vertex]; }
    // Number of half-edges leaving the vertex: the longest walk around it.
    int outgoingCount(int vertex) const { return outgoingCounts[vertex]; }
    const HalfEdge& halfEdge(int index) const { return halfEdgeTable[index]; }
    const QVector<HalfEdge>& halfEdges() const { return halfEdgeTable; }
    const QVector<int>& faceHalfEdges() const { return faceHalfEdgeTable; }
    const QVector<int>& vertexHalfEdges() const { return vertexHalfEdgeTable; }

    float edgeLength(int halfEdge) const;
    int faceCornerCount() const;
    bool hasNonManifoldVertex() const;
    int bytesUsed() const;

    bool operator==(const TriangleHalfEdgeMesh& other) const;
    bool operator!=(const TriangleHalfEdgeMesh& other) const { return !(*this == other); }

    // One half-edge per edge (the one with the smaller index); edgeOfHalfEdge,
    // when given, maps every half-edge to its edge number.
    QVector<int> edges(QVector<int>* edgeOfHalfEdge) const;
    // Appends the faces as polygon lists, corners in input order.
    void toPolygons(QVector<int>* vertexIndices, QVector<int>* faceSizes, QVector<int>* faceStarts) const;
    // Upper median of the edge lengths, each edge once; 0 without edges.
    float medianEdgeLength() const;
    int connectedComponentCount() const;

private:
    void build(const QVector<int>& vertexIndices, const QVector<int>& faceSizes, const QVector<int>& faceStarts,
               bool* manifold);
    void countOutgoing();

    QVector<HalfEdge> halfEdgeTable;
    QVector<int> faceHalfEdgeTable;
    QVector<QVector3D> positionTable;
    QVector<int> vertexHalfEdgeTable;
    QVector<int> outgoingCounts;
};

// Walks the half-edges leaving one vertex: h, next(twin(h)), ... starting at
// the vertex's recorded half-edge, until back at it (or after as many steps as
// half-edges leave the vertex). Yields nothing for a vertex no face uses.
class VertexRingIterator
{
public:
    VertexRingIterator(int vertex, const TriangleHalfEdgeMesh& mesh)
        : mesh(&mesh), first(mesh.vertexHalfEdge(vertex)), current(first),
          stepsLeft(first == -1 ? 0 : mesh.outgoingCount(vertex))
    {}

    bool hasNext() const { return !done && current != -1 && stepsLeft > 0; }
    int next()
    {
        const int result = current;
        --stepsLeft;
        const int twin = mesh->halfEdge(current).twin;
        current = twin == -1 ? -1 : mesh->halfEdge(twin).next;
        done = current == first;
        return result;
    }

private:
    const TriangleHalfEdgeMesh* mesh;
    bool done = false;
    int first;
    int current;
    int stepsLeft;
};

} // namespace DeformationGraphRoutine
