#pragma once
// Geodesic distances from one source vertex over a half-edge triangle mesh by
// a fast-marching front: vertices are accepted one at a time in order of
// distance, and each accepted vertex updates its neighbours through the
// triangles around them (a planar update where the triangle is acute at the
// updated vertex, an unfolding of the neighbouring triangles where it is
// obtuse). The caller pulls one accepted vertex at a time and stops when it
// has what it needs.
//
// Contract: the mesh and the buffers belong to the caller and are reused by
// every propagation it starts; the propagation owns nothing. A vertex the
// front never reaches keeps the largest finite float and is never returned.
// Candidates that are not finite are dropped, so a stored distance is always a
// number and never grows. One thread per set of buffers; no locks.
//
// Two ways to start: from bare buffers, which resets every vertex (a cost in
// proportion to the mesh per run), or from a GeodesicWorkspace, which resets
// only the vertices the previous run touched; both give the same distances.

#include "wrapping/IndexedHeap.h"
#include "wrapping/TriangleHalfEdgeMesh.h"

#include <QVector3D>
#include <QVector>

#include <limits>

namespace DeformationGraphRoutine {

// Distance of a vertex the front has not reached yet.
constexpr float kUnreachedDistance = std::numeric_limits<float>::max();

// The buffers of a series of propagations over one mesh, with the list of
// vertices the last run touched so that the next run resets only those.
struct GeodesicWorkspace
{
    explicit GeodesicWorkspace(int vertexCount);

    QVector<char> accepted;
    QVector<float> distances;
    IndexedHeap heap;
    QVector<int> touched;
};

class GeodesicPropagation
{
public:
    GeodesicPropagation(int source, const TriangleHalfEdgeMesh& mesh, QVector<char>* accepted,
                        QVector<float>* distances, IndexedHeap* heap);
    // Starts from the point u * corner 0 + v * corner 1 + (1 - u - v) * corner 2
    // of a face: its three corners enter the front at their straight distances.
    GeodesicPropagation(int triangle, float u, float v, const TriangleHalfEdgeMesh& mesh, QVector<char>* accepted,
                        QVector<float>* distances, IndexedHeap* heap);
    GeodesicPropagation(int source, const TriangleHalfEdgeMesh& mesh, GeodesicWorkspace* workspace);

    bool hasNext() const { return !heap->isEmpty(); }
    // Accepts the nearest front vertex, updates its neighbours and returns it.
    int next();
    // Final distance of the vertex last returned by next.
    float currentDistance() const { return (*distances)[current]; }
    int vertexCount() const { return mesh->vertexCount(); }

    void runToEnd();
    // Every vertex up to the radius whose mask entry is not 0, in order of
    // distance (the first vertex beyond the radius ends the run).
    QVector<int> collectWithinRadius(float radius, const QVector<char>& mask);
    // The nearest count vertices whose mask entry is not 0, with their
    // distances.
    QVector<int> collectNearest(int count, const QVector<char>& mask, QVector<float>* distancesOut);

private:
    int current = -1;
    const TriangleHalfEdgeMesh* mesh;
    QVector<char>* accepted;
    QVector<float>* distances;
    IndexedHeap* heap;
    QVector<int>* touched = nullptr;
};

void resetFlags(QVector<char>* accepted);
void resetDistances(QVector<float>* distances);

// Whole propagation from source at once into the buffers.
void computeGeodesicDistances(int source, const TriangleHalfEdgeMesh& mesh, QVector<char>* accepted,
                              QVector<float>* distances, IndexedHeap* heap);

// New tentative distance of vertex c from its accepted neighbours: the
// smallest of its stored distance and the finite candidates of the triangles
// around it.
float updateVertexDistance(int c, const TriangleHalfEdgeMesh& mesh, const QVector<char>& accepted,
                           const QVector<float>& distances);

// Planar update of corner c of the triangle (a, b, c) from the distances of a
// and b.
float updateFromTriangle(const QVector3D& a, const QVector3D& b, const QVector3D& c, float dA, float dB);
// Front arrival at the vertex whose two edges have lengths a (to the farther
// corner L) and b (to the nearer corner S), c = |S - L|, dS <= dL; falls back
// to the shorter edge path when the front does not cross the triangle.
float solveTriangleUpdate(float a, float b, float c, float dS, float dL);
// Update of the vertex e arrives at, in a triangle obtuse at that vertex, by
// unfolding the triangles beyond the opposite edge.
float updateAcrossObtuseAngle(int e, const TriangleHalfEdgeMesh& mesh, const QVector<float>& distances);

// Three reference points described from the current unfolding edge S -> T.
struct UnfoldFrame
{
    float fromStart[3];    // distances from S
    float fromEnd[3];      // distances from T
    float cosinesAtEnd[3]; // cosines at T between the direction to S and to each point
};

struct UnfoldResult
{
    bool found = false;
    int vertex = -1;
    float squaredDistances[3] = {0, 0, 0};
};

// Unfolds triangles beyond g one at a time (at most limit) until it meets a
// vertex from which the obtuse angle at the third reference point splits into
// two angles that are not obtuse.
UnfoldResult unfoldObtuseAngle(int g, UnfoldFrame frame, float rho1, float rho2, int depth, int limit,
                               const TriangleHalfEdgeMesh& mesh);

bool hasNoShortEdge(const QVector3D& p, const QVector3D& q, const QVector3D& c);
// Strictly acute angle at c.
bool isAcuteAtThirdCorner(const QVector3D& a, const QVector3D& b, const QVector3D& c);

bool solveQuadratic(float a, float b, float c, float* r1, float* r2);
float sineFromCosine(float x);
float sign(float x);

} // namespace DeformationGraphRoutine
