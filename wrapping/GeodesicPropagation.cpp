/*
 * Marches a front over the mesh from a vertex or a point on a face. The constructors seed a heap
 * whose keys mirror the distance buffer; each step pops the nearest vertex, marks it accepted and
 * recomputes its unaccepted neighbours. updateVertexDistance goes round a neighbour's triangles
 * and uses an edge path, the planar solver or the unfolding, depending on the accepted corners and
 * the angle. The buffers are shared by pointer, so nothing else may change them during a run.
 */
#include "wrapping/GeodesicPropagation.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace DeformationGraphRoutine {

namespace {

// An edge this short or shorter (squared) gives no usable triangle geometry.
constexpr float kShortEdgeSquared = 1e-9f;
constexpr int kUnfoldLimit = 10;

// A negative argument, such as 1 - x * x for a cosine rounded just past 1, gives NaN rather than
// an error.
float rootOf(float x)
{
    return float(std::sqrt(double(x)));
}

// The same arithmetic as QVector3D::length (squares summed in double), kept
// inline because the front spends most of its time here.
inline float distanceBetween(const QVector3D& a, const QVector3D& b)
{
    const double x = a.x() - b.x(), y = a.y() - b.y(), z = a.z() - b.z();
    return float(std::sqrt(x * x + y * y + z * z));
}

// QVector3D::lengthSquared of a - b, inline.
inline float squaredDistance(const QVector3D& a, const QVector3D& b)
{
    const float x = a.x() - b.x(), y = a.y() - b.y(), z = a.z() - b.z();
    return x * x + y * y + z * z;
}

// Candidates that are not finite would poison the minimum (NaN compares
// false both ways), so they are dropped.
void keepSmaller(float& result, float candidate)
{
    if (std::isfinite(candidate) && candidate < result)
        result = candidate;
}

} // namespace

// These are the values a reset would write and touched is empty, so the first run needs no full
// reset.
GeodesicWorkspace::GeodesicWorkspace(int vertexCount)
    : accepted(vertexCount, 0), distances(vertexCount, kUnreachedDistance), heap(vertexCount, &IndexedHeap::lessThan)
{}

void resetFlags(QVector<char>* accepted)
{
    accepted->fill(0);
}

void resetDistances(QVector<float>* distances)
{
    distances->fill(kUnreachedDistance);
}

GeodesicPropagation::GeodesicPropagation(int source, const TriangleHalfEdgeMesh& mesh, QVector<char>* accepted,
                                         QVector<float>* distances, IndexedHeap* heap)
    : mesh(&mesh), accepted(accepted), distances(distances), heap(heap)
{
    resetFlags(accepted);
    resetDistances(distances);
    (*distances)[source] = 0.0f;
    heap->clear();
    heap->push(0.0f, source);
}

// Corner 0 is the target of the face's stored half-edge, not its start: u = 1, v = 0 is corner 0,
// and u = v = 0 is corner 2. The corners are pushed but not yet accepted.
GeodesicPropagation::GeodesicPropagation(int triangle, float u, float v, const TriangleHalfEdgeMesh& mesh,
                                         QVector<char>* accepted, QVector<float>* distances, IndexedHeap* heap)
    : mesh(&mesh), accepted(accepted), distances(distances), heap(heap)
{
    resetFlags(accepted);
    resetDistances(distances);
    heap->clear();
    const int h0 = mesh.faceHalfEdges()[triangle];
    const int h1 = mesh.halfEdge(h0).next;
    const int h2 = mesh.halfEdge(h1).next;
    const int corners[3] = {mesh.halfEdge(h0).target, mesh.halfEdge(h1).target, mesh.halfEdge(h2).target};
    const QVector3D point =
        u * mesh.position(corners[0]) + v * mesh.position(corners[1]) + (1.0f - u - v) * mesh.position(corners[2]);
    for (int corner : corners) {
        if (heap->contains(corner))
            continue; // a face that repeats a vertex
        const float d = distanceBetween(point, mesh.position(corner));
        (*distances)[corner] = d;
        heap->push(d, corner);
    }
}

// Use a workspace through this constructor alone: a run started from its bare buffers records
// nothing in touched, so the run after it would leave old distances and flags standing.
GeodesicPropagation::GeodesicPropagation(int source, const TriangleHalfEdgeMesh& mesh, GeodesicWorkspace* workspace)
    : mesh(&mesh), accepted(&workspace->accepted), distances(&workspace->distances), heap(&workspace->heap),
      touched(&workspace->touched)
{
    // Every vertex the last run changed went through the heap, so resetting
    // the pushed ones restores the state of a fresh workspace.
    for (int vertex : *touched) {
        (*accepted)[vertex] = 0;
        (*distances)[vertex] = kUnreachedDistance;
    }
    touched->clear();
    heap->clearHeld();
    (*distances)[source] = 0.0f;
    heap->push(0.0f, source);
    touched->append(source);
}

namespace {

// One step of the front: accepts the nearest front vertex and updates its
// neighbours. Every vertex pushed is appended to touched when it is given.
int acceptNearest(const TriangleHalfEdgeMesh& mesh, QVector<char>& accepted, QVector<float>& distances,
                  IndexedHeap& heap, QVector<int>* touched)
{
    const int v = heap.top();
    heap.pop();
    // Set before the ring is walked, because updateVertexDistance uses accepted corners only and v
    // has to count for its neighbours.
    accepted[v] = 1;
    const QVector3D origin = mesh.position(v);
    VertexRingIterator ring(v, mesh);
    while (ring.hasNext()) {
        const int w = mesh.halfEdge(ring.next()).target;
        if (accepted[w])
            continue;
        float d = updateVertexDistance(w, mesh, accepted, distances);
        // Around a vertex whose faces the walk does not all meet (non-manifold
        // input) no triangle may hold v; the edge itself still bounds the
        // distance.
        if (!(d < kUnreachedDistance))
            keepSmaller(d, distances[v] + distanceBetween(origin, mesh.position(w)));
        if (!(d < kUnreachedDistance))
            continue;
        // The update starts from the stored distance, so d is never above it; the heap key has to
        // follow at once.
        distances[w] = d;
        if (heap.contains(w)) {
            heap.updateKey(w, d);
        } else {
            heap.push(d, w);
            if (touched)
                touched->append(w);
        }
    }
    return v;
}

} // namespace

// Needs hasNext to be true. current is -1 until the first call, so currentDistance must not be
// read before it.
int GeodesicPropagation::next()
{
    current = acceptNearest(*mesh, *accepted, *distances, *heap, touched);
    return current;
}

void GeodesicPropagation::runToEnd()
{
    while (hasNext())
        next();
}

QVector<int> GeodesicPropagation::collectWithinRadius(float radius, const QVector<char>& mask)
{
    QVector<int> result;
    while (hasNext()) {
        const int v = next();
        // The vertex that ends the run is already off the heap. With vertices at 0, 1, 2.5 and 4
        // and radius 2, the first two are returned and a later call of next gives the one at 4.
        if (currentDistance() > radius)
            break;
        if (mask[v])
            result.append(v);
    }
    return result;
}

// Masked-out vertices still carry the front onwards. A second call continues with the vertices
// after those already taken, and fewer than count come back when the front runs out.
QVector<int> GeodesicPropagation::collectNearest(int count, const QVector<char>& mask, QVector<float>* distancesOut)
{
    QVector<int> result;
    distancesOut->clear();
    result.reserve(count);
    distancesOut->reserve(count);
    while (result.size() < count && hasNext()) {
        const int v = next();
        if (!mask[v])
            continue;
        result.append(v);
        distancesOut->append(currentDistance());
    }
    return result;
}

void computeGeodesicDistances(int source, const TriangleHalfEdgeMesh& mesh, QVector<char>* accepted,
                              QVector<float>* distances, IndexedHeap* heap)
{
    resetFlags(accepted);
    resetDistances(distances);
    // Cleared although the source is never pushed: elements left held by an
    // earlier run that stopped early would otherwise be pushed twice.
    heap->clear();
    (*distances)[source] = 0.0f;
    (*accepted)[source] = 1;
    // The neighbours are seeded with their edge lengths instead of through triangles, and one met
    // twice in the ring is pushed only once.
    VertexRingIterator ring(source, mesh);
    while (ring.hasNext()) {
        const int h = ring.next();
        const int w = mesh.halfEdge(h).target;
        if ((*accepted)[w] || heap->contains(w))
            continue;
        (*distances)[w] = mesh.edgeLength(h);
        heap->push((*distances)[w], w);
    }
    while (!heap->isEmpty())
        acceptNearest(mesh, *accepted, *distances, *heap, nullptr);
}

float updateVertexDistance(int c, const TriangleHalfEdgeMesh& mesh, const QVector<char>& accepted,
                           const QVector<float>& distances)
{
    float result = distances[c];
    const QVector3D pc = mesh.position(c);
    VertexRingIterator ring(c, mesh);
    while (ring.hasNext()) {
        const int h = ring.next();
        // h leaves c for p and its twin e comes back. The triangle examined is the one e belongs
        // to, with q as its third corner; on a boundary there is no such face and h is skipped.
        const int e = mesh.halfEdge(h).twin;
        if (e == -1 || mesh.halfEdge(e).face == -1)
            continue;
        const int p = mesh.halfEdge(h).target;
        const int q = mesh.halfEdge(mesh.halfEdge(e).next).target;
        const bool pAccepted = accepted[p] != 0;
        const bool qAccepted = accepted[q] != 0;
        if (!pAccepted && !qAccepted)
            continue;
        const QVector3D pp = mesh.position(p);
        const QVector3D pq = mesh.position(q);
        const float dP = distances[p];
        const float dQ = distances[q];
        float candidate;
        if (!qAccepted) {
            candidate = dP + distanceBetween(pp, pc);
        } else if (!pAccepted) {
            candidate = dQ + distanceBetween(pq, pc);
        } else if (hasNoShortEdge(pp, pq, pc)) {
            // A right angle is not acute here, so it also takes the unfolding.
            if (isAcuteAtThirdCorner(pp, pq, pc))
                candidate = updateFromTriangle(pq, pp, pc, dQ, dP);
            else
                candidate = updateAcrossObtuseAngle(e, mesh, distances);
        } else {
            qDebug() << "Triangle contains zero-length edge";
            candidate = std::min(dP + distanceBetween(pp, pc), dQ + distanceBetween(pq, pc));
        }
        keepSmaller(result, candidate);
    }
    return result;
}

// Sorts the corners so that the solver gets the nearer one as S and its dL - dS is zero or
// positive; with equal distances b becomes S.
float updateFromTriangle(const QVector3D& a, const QVector3D& b, const QVector3D& c, float dA, float dB)
{
    const bool aNearer = dB > dA;
    const QVector3D& s = aNearer ? a : b;
    const QVector3D& l = aNearer ? b : a;
    const float dS = aNearer ? dA : dB;
    const float dL = aNearer ? dB : dA;
    return solveTriangleUpdate(distanceBetween(c, l), distanceBetween(c, s), distanceBetween(s, l), dS, dL);
}

// Treats the front as a straight line in the triangle's plane, passing S at dS and L at dL. t is
// its further way from S to C, the larger root of a quadratic in the edge lengths and u.
float solveTriangleUpdate(float a, float b, float c, float dS, float dL)
{
    const float fallback = std::min(dS + b, dL + a);
    const float qa = c * c;
    if (qa == 0.0f)
        return fallback;
    const float cosine = (a * a + b * b - c * c) / (2.0f * a * b);
    const float u = dL - dS;
    const float qb = 2.0f * b * u * (a * cosine - b);
    const float qc = (u * u - (1.0f - cosine * cosine) * a * a) * b * b;
    const float disc = qb * qb - 4.0f * qa * qc;
    if (disc < 0.0f)
        return fallback;
    // For a = 3, b = 4, c = 5 and both distances 0, the cosine is 0, qa = 25, qb = 0 and qc =
    // -144, so root = 120 and t = 2.4, the height of C above the edge S to L.
    const float root = rootOf(disc);
    const float t = std::max((-qb + root) / (2.0f * qa), (-qb - root) / (2.0f * qa));
    const float ratio = b * (t - u) / t;
    // The root counts only if C is reached after L and the front arrives from between the two
    // edges. An obtuse angle makes a / cosine negative and so ends in the fallback, as does a NaN,
    // which compares false.
    if (t > u && a * cosine < ratio && ratio < a / cosine)
        return dS + t;
    return fallback;
}

// updateVertexDistance calls this with P and Q accepted, but the vertex W found beyond them may be
// unreached. Then u * u overflows in the solver, no root passes its test, and the edge path from P
// or Q remains.
float updateAcrossObtuseAngle(int e, const TriangleHalfEdgeMesh& mesh, const QVector<float>& distances)
{
    const HalfEdge& arriving = mesh.halfEdge(e);
    const int c = arriving.target;
    const int q = mesh.halfEdge(arriving.next).target;
    const int g = mesh.halfEdge(arriving.next).next; // runs from Q to P
    const int p = mesh.halfEdge(g).target;
    const QVector3D pc = mesh.position(c);
    const QVector3D pp = mesh.position(p);
    const QVector3D pq = mesh.position(q);
    const float cq = distanceBetween(pc, pq);
    const float cp = distanceBetween(pc, pp);
    const float pqLength = distanceBetween(pp, pq);
    const float dC = distances[c];
    const float dP = distances[p];
    const float dQ = distances[q];

    // The points are Q, P and C in that order, with S at Q and T at P. P has no direction from T,
    // so its cosine is set to 1; its distance 0 gives it no weight.
    const UnfoldFrame frame = {{0.0f, pqLength, cq},
                               {pqLength, 0.0f, cp},
                               {1.0f, 1.0f, (pqLength * pqLength + cp * cp - cq * cq) / (2.0f * pqLength * cp)}};
    const UnfoldResult unfolded = unfoldObtuseAngle(g, frame, cq, cp, 0, kUnfoldLimit, mesh);
    float result = dC;
    if (!unfolded.found) {
        keepSmaller(result, dP + cp);
        keepSmaller(result, dQ + cq);
        return result;
    }
    const float dW = distances[unfolded.vertex];
    const float toQ = rootOf(unfolded.squaredDistances[0]);
    const float toP = rootOf(unfolded.squaredDistances[1]);
    const float toC = rootOf(unfolded.squaredDistances[2]);
    // The line from C to W cuts the obtuse corner into the triangles C, Q, W and C, P, W; each is
    // solved with its nearer corner as S.
    const float viaQ = dQ > dW ? solveTriangleUpdate(cq, toC, toQ, dW, dQ) : solveTriangleUpdate(toC, cq, toQ, dQ, dW);
    const float viaP = dP > dW ? solveTriangleUpdate(cp, toC, toP, dW, dP) : solveTriangleUpdate(toC, cp, toP, dP, dW);
    keepSmaller(result, viaQ);
    keepSmaller(result, viaP);
    return result;
}

// Lays the triangle beyond the current edge flat and measures its far vertex W from the three
// reference points. rho1 and rho2 are the lengths from point 2 to points 0 and 1. A boundary, a
// zero-length edge at T or the limit leaves found false.
UnfoldResult unfoldObtuseAngle(int g, UnfoldFrame frame, float rho1, float rho2, int depth, int limit,
                               const TriangleHalfEdgeMesh& mesh)
{
    UnfoldResult result;
    for (;; ++depth) {
        if (depth > 0 && depth == limit)
            return result;
        const int twin = mesh.halfEdge(g).twin;
        if (twin == -1 || mesh.halfEdge(twin).face == -1)
            return result;
        const int w = mesh.halfEdge(mesh.halfEdge(twin).next).target;
        const int s = mesh.halfEdge(twin).target;
        const int t = mesh.halfEdge(g).target;
        const QVector3D ps = mesh.position(s);
        const QVector3D pt = mesh.position(t);
        const QVector3D pw = mesh.position(w);
        const float lST = distanceBetween(ps, pt);
        const float lTW = distanceBetween(pt, pw);
        const float lSW = distanceBetween(ps, pw);
        if (lST == 0.0f || lTW == 0.0f)
            return result;
        const float cosT = (lST * lST + lTW * lTW - lSW * lSW) / (2.0f * lST * lTW);
        const float sinT = rootOf(1.0f - cosT * cosT);
        float squared[3];
        float delta[3];
        for (int k = 0; k < 3; ++k) {
            const float sk = rootOf(1.0f - frame.cosinesAtEnd[k] * frame.cosinesAtEnd[k]);
            // W and the reference points lie on opposite sides of the edge, so the angles at T add
            // up. With Q (-2, 0), P (2, 0), C (0, 1) and W (0, -2), the values for C are cosT =
            // 0.707, cosine 0.894, ck = 0.316 and squared = 5 + 8 - 4 = 9.
            const float ck = cosT * frame.cosinesAtEnd[k] - sinT * sk;
            squared[k] = frame.fromEnd[k] * frame.fromEnd[k] + lTW * lTW - 2.0f * frame.fromEnd[k] * lTW * ck;
            delta[k] = rootOf(squared[k]);
        }
        // By the law of cosines this means that the angle at point 2 between point 0 and W is
        // obtuse. In the example 8 > 5 + 9 is false on both sides, so W is the result.
        if (squared[0] > rho1 * rho1 + squared[2]) {
            // Still obtuse on the side of R1: go on across the edge S -> W.
            UnfoldFrame nextFrame = frame;
            for (int k = 0; k < 3; ++k) {
                nextFrame.fromEnd[k] = delta[k];
                nextFrame.cosinesAtEnd[k] =
                    (lSW * lSW + squared[k] - frame.fromStart[k] * frame.fromStart[k]) / (2.0f * lSW * delta[k]);
            }
            if (delta[1] == 0.0f)
                nextFrame.cosinesAtEnd[1] = 1.0f;
            frame = nextFrame;
            g = mesh.halfEdge(twin).next;
        } else if (squared[1] > rho2 * rho2 + squared[2]) {
            // Still obtuse on the side of R2: go on across the edge W -> T.
            UnfoldFrame nextFrame = frame;
            for (int k = 0; k < 3; ++k) {
                nextFrame.fromStart[k] = delta[k];
                nextFrame.cosinesAtEnd[k] =
                    (frame.fromEnd[k] * frame.fromEnd[k] + lTW * lTW - squared[k]) / (2.0f * frame.fromEnd[k] * lTW);
            }
            // While point 1 is still T the quotient above is 0 / 0, and a NaN would spread into
            // the next step.
            if (frame.fromEnd[1] == 0.0f)
                nextFrame.cosinesAtEnd[1] = 1.0f;
            frame = nextFrame;
            g = mesh.halfEdge(mesh.halfEdge(twin).next).next;
        } else {
            result.found = true;
            result.vertex = w;
            std::copy(squared, squared + 3, result.squaredDistances);
            return result;
        }
    }
}

// The limit is absolute, not relative to the mesh: a squared length of 1e-9 is a length of about
// 3.2e-5. A NaN position also fails the test.
bool hasNoShortEdge(const QVector3D& p, const QVector3D& q, const QVector3D& c)
{
    return squaredDistance(q, p) > kShortEdgeSquared && squaredDistance(p, c) > kShortEdgeSquared
           && squaredDistance(c, q) > kShortEdgeSquared;
}

bool isAcuteAtThirdCorner(const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    return squaredDistance(a, c) + squaredDistance(b, c) > squaredDistance(a, b);
}

// r1 is the larger root when a > 0: 1, -3, 2 give disc = 1, r1 = 2 and r2 = 1. On false neither
// output is written.
bool solveQuadratic(float a, float b, float c, float* r1, float* r2)
{
    const float disc = b * b - 4.0f * a * c;
    if (a == 0.0f || disc < 0.0f)
        return false;
    const float root = rootOf(disc);
    *r1 = (root - b) / (2.0f * a);
    *r2 = (-b - root) / (2.0f * a);
    return true;
}

// Takes the angle as 0 to 180 degrees, so the sine is not negative; x outside -1 .. 1 gives NaN.
float sineFromCosine(float x)
{
    return rootOf(1.0f - x * x);
}

// Both zeros and NaN give 0.
float sign(float x)
{
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

} // namespace DeformationGraphRoutine
