/*
 * Builds half-edge connectivity from polygon lists, or adopts ready tables, and answers queries on
 * it. build first creates the face half-edges in corner order, then pairs twins, then appends a
 * boundary half-edge for each unpaired one and links the boundary; outgoing counts and the
 * manifold test come last because they follow those links. The queries walk next around a face or
 * a VertexRingIterator around a vertex, so they depend on closed loops and valid twins.
 */
#include "wrapping/TriangleHalfEdgeMesh.h"

#include <algorithm>

namespace DeformationGraphRoutine {

// Half-edges leaving each vertex in creation order, kept only while the mesh
// is built. Stored as layers of vertex-count slots (layer k holds every
// vertex's k-th half-edge) so that building never allocates per vertex.
class OutgoingHalfEdgeTable
{
public:
    explicit OutgoingHalfEdgeTable(int vertexCount) : counts(vertexCount, 0) {}

    void add(int vertex, int halfEdge)
    {
        // The vertex's count is also the index of its next free layer. A vertex with 6 outgoing
        // half-edges fills layers 0..5, so the number of layers equals the largest count of a
        // vertex.
        const int layer = counts[vertex];
        if (layer == layers.size())
            layers.append(QVector<int>(counts.size(), -1));
        layers[layer][vertex] = halfEdge;
        ++counts[vertex];
    }

    // The last half-edge from fromVertex to toVertex, -1 when none.
    int findTo(int toVertex, int fromVertex, const QVector<HalfEdge>& halfEdges) const
    {
        int found = -1;
        for (int k = 0; k < counts[fromVertex]; ++k) {
            const int h = layers[k][fromVertex];
            if (halfEdges[h].target == toVertex)
                found = h;
        }
        return found;
    }

private:
    QVector<int> counts;
    QVector<QVector<int>> layers;
};

TriangleHalfEdgeMesh::TriangleHalfEdgeMesh(const QVector<QVector3D>& positions, const QVector<int>& vertexIndices,
                                           const QVector<int>& faceSizes, const QVector<int>& faceStarts,
                                           bool* manifold)
    : positionTable(positions), vertexHalfEdgeTable(positions.size(), -1)
{
    // Rejected input leaves a mesh that has its positions but no half-edges or faces, with -1 as
    // each vertex's half-edge. countOutgoing still runs so that the count table has a zero for
    // each vertex.
    if (!polygonInputError(positions.size(), vertexIndices, faceSizes, faceStarts).isEmpty()) {
        countOutgoing();
        if (manifold)
            *manifold = false;
        return;
    }
    build(vertexIndices, faceSizes, faceStarts, manifold);
}

TriangleHalfEdgeMesh::TriangleHalfEdgeMesh(const QVector<QVector3D>& positions, const QVector<int>& vertexHalfEdges,
                                           const QVector<HalfEdge>& halfEdges, const QVector<int>& faceHalfEdges)
    : halfEdgeTable(halfEdges), faceHalfEdgeTable(faceHalfEdges), positionTable(positions),
      vertexHalfEdgeTable(vertexHalfEdges)
{
    // The tables are taken as given, so the caller must supply links that agree with each other;
    // only the outgoing counts are derived here.
    countOutgoing();
}

// Returns an empty string for usable input, otherwise a text about the first problem found. The
// sizes and starts are checked before the corners, because the corner loop relies on the total
// they add up to.
QString TriangleHalfEdgeMesh::polygonInputError(int positionCount, const QVector<int>& vertexIndices,
                                                const QVector<int>& faceSizes, const QVector<int>& faceStarts)
{
    // Extra starts are accepted, such as the closing total that toPolygons appends.
    if (faceStarts.size() < faceSizes.size())
        return QStringLiteral("Fewer face starts than faces.");
    // Held in 64 bits so that adding a large face size cannot overflow before the comparison with
    // the list's length.
    qint64 corner = 0;
    for (int f = 0; f < faceSizes.size(); ++f) {
        if (faceSizes[f] < 3)
            return QStringLiteral("Face %1 has fewer than three corners.").arg(f);
        // build uses corner positions directly as half-edge indices, so the faces must be packed
        // without gaps: sizes 3, 4, 3 need starts 0, 3, 7.
        if (faceStarts[f] != corner)
            return QStringLiteral("Face %1 does not start where the previous face ends.").arg(f);
        corner += faceSizes[f];
        if (corner > vertexIndices.size())
            return QStringLiteral("Face %1 runs past the end of the corner list.").arg(f);
    }
    // Only corners that belong to a face are checked; entries after the last face are ignored here
    // and by build.
    for (qint64 i = 0; i < corner; ++i) {
        const int v = vertexIndices[int(i)];
        if (v < 0 || v >= positionCount)
            return QStringLiteral("Corner %1 names vertex %2, which does not exist.").arg(i).arg(v);
    }
    return QString();
}

void TriangleHalfEdgeMesh::build(const QVector<int>& vertexIndices, const QVector<int>& faceSizes,
                                 const QVector<int>& faceStarts, bool* manifold)
{
    const int faceCount = faceSizes.size();
    halfEdgeTable.reserve(3 * faceCount);
    faceHalfEdgeTable.reserve(faceCount);
    OutgoingHalfEdgeTable outgoing(positionTable.size());

    for (int f = 0; f < faceCount; ++f) {
        const int n = faceSizes[f];
        const int s = faceStarts[f];
        for (int i = 0; i < n; ++i) {
            // Corner i's half-edge gets index s + i and runs to the following corner. For s = 3, n
            // = 3, i = 2 it targets the vertex of corner 3, with next 3 and prev 4. Adding n in
            // prev keeps the remainder non-negative for i = 0.
            HalfEdge edge;
            edge.target = vertexIndices[s + (i + 1) % n];
            edge.face = f;
            edge.next = s + (i + 1) % n;
            edge.prev = s + (i - 1 + n) % n;
            const int index = halfEdgeTable.size();
            halfEdgeTable.append(edge);
            // Later corners overwrite this, so a vertex ends up with its last created half-edge
            // unless the boundary pass replaces it.
            vertexHalfEdgeTable[vertexIndices[s + i]] = index;
            outgoing.add(vertexIndices[s + i], index);
        }
        // The face is entered through its last half-edge, whose target is the face's first corner;
        // toPolygons needs this to give back the original corner order.
        faceHalfEdgeTable.append(halfEdgeTable.size() - 1);
    }

    const int faceHalfEdgeCount = halfEdgeTable.size();
    bool twinsOverwritten = false;
    int boundaryCount = 0;
    for (int h = 0; h < faceHalfEdgeCount; ++h) {
        if (halfEdgeTable[h].twin != -1)
            continue;
        // h runs from u to w, so its twin must run from w to u. The start vertex is not stored and
        // is read from the target of prev.
        const int u = halfEdgeTable[halfEdgeTable[h].prev].target;
        const int w = halfEdgeTable[h].target;
        const int g = outgoing.findTo(u, w, halfEdgeTable);
        if (g == -1) {
            ++boundaryCount;
            continue;
        }
        // g was already paired, so more than one half-edge runs from u to w, as when three faces
        // share an edge. The new pairing replaces the one in g, and the mesh is reported as not
        // manifold.
        if (halfEdgeTable[g].twin != -1)
            twinsOverwritten = true;
        halfEdgeTable[h].twin = g;
        halfEdgeTable[g].twin = h;
    }

    halfEdgeTable.reserve(faceHalfEdgeCount + boundaryCount);
    for (int h = 0; h < faceHalfEdgeCount; ++h) {
        if (halfEdgeTable[h].twin != -1)
            continue;
        const int b = halfEdgeTable.size();
        HalfEdge boundary;
        // The boundary half-edge runs against h, so it leaves h's target. Making it that vertex's
        // entry lets the next loop look up where the boundary continues.
        boundary.target = halfEdgeTable[halfEdgeTable[h].prev].target;
        boundary.twin = h;
        vertexHalfEdgeTable[halfEdgeTable[h].target] = b;
        halfEdgeTable[h].twin = b;
        halfEdgeTable.append(boundary);
    }
    // This needs a loop of its own: the boundary half-edge that follows b may be created after b,
    // so the vertex entries are complete only once the previous loop has ended.
    for (int b = faceHalfEdgeCount; b < halfEdgeTable.size(); ++b) {
        const int m = vertexHalfEdgeTable[halfEdgeTable[b].target];
        halfEdgeTable[b].next = m;
        halfEdgeTable[m].prev = b;
    }

    countOutgoing();
    // The vertex test walks the rings of the whole mesh, so it runs only when the caller asks for
    // the result and no twin was replaced.
    if (manifold)
        *manifold = !twinsOverwritten && !hasNonManifoldVertex();
}

void TriangleHalfEdgeMesh::countOutgoing()
{
    // A half-edge leaves the vertex its twin (or, inside a face, its prev)
    // points to; counting by the face loop's prev covers face half-edges and
    // the twin covers boundary ones.
    outgoingCounts = QVector<int>(positionTable.size(), 0);
    const int n = halfEdgeTable.size();
    for (int h = 0; h < n; ++h) {
        const HalfEdge& edge = halfEdgeTable[h];
        int from = -1;
        if (edge.face != -1 && edge.prev >= 0 && edge.prev < n && halfEdgeTable[edge.prev].face == edge.face)
            from = halfEdgeTable[edge.prev].target;
        else if (edge.twin >= 0 && edge.twin < n)
            from = halfEdgeTable[edge.twin].target;
        // A half-edge whose links or start vertex fall outside the tables is left uncounted, which
        // can happen with ready-made tables.
        if (from >= 0 && from < outgoingCounts.size())
            ++outgoingCounts[from];
    }
}

float TriangleHalfEdgeMesh::edgeLength(int halfEdge) const
{
    const HalfEdge& edge = halfEdgeTable[halfEdge];
    // The twin points back to the start vertex, so the half-edge must have a valid twin; build
    // gives one to boundary edges too.
    return (positionTable[edge.target] - positionTable[halfEdgeTable[edge.twin].target]).length();
}

int TriangleHalfEdgeMesh::faceCornerCount() const
{
    // Follows next from each face's entry until it returns there, so the face loops must be
    // closed. Boundary half-edges are not in the face table and do not count.
    int total = 0;
    for (int start : faceHalfEdgeTable) {
        int h = start;
        do {
            ++total;
            h = halfEdgeTable[h].next;
        } while (h != start);
    }
    return total;
}

// Counts the face corners at each vertex, then takes off the faces met in one walk around it. A
// remainder means that the walk did not reach some of them: two closed fans of 4 faces meeting in
// one vertex count 8, the walk takes off 4, and 4 remain.
bool TriangleHalfEdgeMesh::hasNonManifoldVertex() const
{
    QVector<int> counts(vertexCount(), 0);
    for (int start : faceHalfEdgeTable) {
        int h = start;
        do {
            ++counts[halfEdgeTable[h].target];
            h = halfEdgeTable[h].next;
        } while (h != start);
    }
    for (int v = 0; v < vertexCount(); ++v) {
        // A vertex without half-edges has no ring to walk and is not held against the mesh.
        if (vertexHalfEdgeTable[v] == -1)
            continue;
        VertexRingIterator ring(v, *this);
        while (ring.hasNext()) {
            if (halfEdgeTable[ring.next()].face != -1)
                --counts[v];
        }
        if (counts[v] != 0)
            return true;
    }
    return false;
}

int TriangleHalfEdgeMesh::bytesUsed() const
{
    // Based on the number of elements, so reserved but unused capacity is not included.
    return int(halfEdgeTable.size() * sizeof(HalfEdge) + faceHalfEdgeTable.size() * sizeof(int)
               + positionTable.size() * sizeof(QVector3D) + vertexHalfEdgeTable.size() * sizeof(int)
               + outgoingCounts.size() * sizeof(int));
}

bool TriangleHalfEdgeMesh::operator==(const TriangleHalfEdgeMesh& other) const
{
    // The outgoing counts are left out because they are derived from the tables compared here.
    return positionTable == other.positionTable && vertexHalfEdgeTable == other.vertexHalfEdgeTable
           && halfEdgeTable == other.halfEdgeTable && faceHalfEdgeTable == other.faceHalfEdgeTable;
}

QVector<int> TriangleHalfEdgeMesh::edges(QVector<int>* edgeOfHalfEdge) const
{
    const int n = halfEdgeTable.size();
    QVector<int> map(n, -1);
    QVector<int> result;
    for (int h = 0; h < n; ++h) {
        const int twin = halfEdgeTable[h].twin;
        // Each twin pair is listed once, by its lower index. The loop reaches that one first, so
        // its edge number is ready when the higher one copies it: with twins 0 and 5, map[0]
        // becomes 0 and map[5] then takes 0.
        if (h < twin) {
            map[h] = result.size();
            result.append(h);
        } else if (twin >= 0) {
            map[h] = map[twin];
        }
    }
    if (edgeOfHalfEdge)
        *edgeOfHalfEdge = map;
    return result;
}

void TriangleHalfEdgeMesh::toPolygons(QVector<int>* vertexIndices, QVector<int>* faceSizes,
                                      QVector<int>* faceStarts) const
{
    // The three lists are appended to, not cleared, and the new starts count from the corners
    // already present.
    vertexIndices->reserve(vertexIndices->size() + faceCornerCount());
    faceSizes->reserve(faceSizes->size() + faceCount());
    faceStarts->reserve(faceStarts->size() + faceCount() + 1);
    for (int start : faceHalfEdgeTable) {
        faceStarts->append(vertexIndices->size());
        int length = 0;
        int h = start;
        do {
            // The entry half-edge targets the first corner, so writing targets from there on
            // repeats the corner order given to build.
            vertexIndices->append(halfEdgeTable[h].target);
            ++length;
            h = halfEdgeTable[h].next;
        } while (h != start);
        faceSizes->append(length);
    }
    // The closing start makes start[f + 1] - start[f] the size of face f, the last face included.
    faceStarts->append(vertexIndices->size());
}

float TriangleHalfEdgeMesh::medianEdgeLength() const
{
    QVector<float> lengths;
    for (int h = 0; h < halfEdgeTable.size(); ++h) {
        // Takes one half-edge of each twin pair, so that a shared edge is not measured twice.
        if (halfEdgeTable[h].twin >= h)
            lengths.append(edgeLength(h));
    }
    if (lengths.isEmpty())
        return 0.0f;
    std::sort(lengths.begin(), lengths.end());
    // With an even number of lengths this is the upper of the two middle ones: for 1, 2, 3, 4 it
    // returns 3.
    return lengths[lengths.size() / 2];
}

// Flood fill over vertices joined by half-edges. The explicit stack avoids recursion as deep as
// the mesh is large.
int TriangleHalfEdgeMesh::connectedComponentCount() const
{
    QVector<char> visited(vertexCount(), 0);
    QVector<int> stack;
    int components = 0;
    for (int start = 0; start < vertexCount(); ++start) {
        if (visited[start])
            continue;
        ++components;
        stack.append(start);
        while (!stack.isEmpty()) {
            const int v = stack.takeLast();
            // A vertex can be pushed by several neighbours before it is first taken off the stack,
            // so it has to be tested again here.
            if (visited[v])
                continue;
            visited[v] = 1;
            VertexRingIterator ring(v, *this);
            while (ring.hasNext()) {
                const int w = halfEdgeTable[ring.next()].target;
                if (!visited[w])
                    stack.append(w);
            }
        }
    }
    return components;
}

} // namespace DeformationGraphRoutine
