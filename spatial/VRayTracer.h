#pragma once
// Single-ray queries against one triangle mesh: the nearest triangle that a
// ray segment meets, with its index, the ray parameter of the hit, the
// barycentric pair (u, v) of corners 1 and 2 (the hit is (1-u-v) P0 + u P1 +
// v P2) and the triangle's geometric normal (P0 - P1) x (P2 - P0), which
// points against the counter-clockwise front n = (P1 - P0) x (P2 - P0).
//
// Face culling, with d the ray direction: 0 keeps every hit; 1 keeps hits
// with dot(d, n) > 0 (the ray meets the back side); 2 keeps hits with
// dot(d, n) <= 0 (front side, or running in the plane); other values keep
// every hit. Rejected triangles never hide the ones behind them.
//
// Ownership: a tracer belongs to whoever created it and is deleted through
// this base. Threads: intersect() may run on several threads at once;
// anything that changes a tracer must not overlap a query. Failure: a
// tracer that could not be built answers isValid() false with a message, and
// every ray misses.

#include <QString>
#include <QVector3D>

namespace Velm {

class VRayTracer
{
public:
    virtual ~VRayTracer() = default;

    // True on a hit accepted by the mask and the culling mode inside
    // [tNear, tFar] (tNear may be negative); the outputs (each may be null)
    // are written only then.
    virtual bool intersect(const QVector3D& origin, const QVector3D& direction, float tNear, float tFar,
                           int faceCulling, int* triangleIndex, float* distance, float* u, float* v,
                           QVector3D* geometricNormal) const = 0;
    // An independent tracer over the current state, owned by the caller.
    virtual VRayTracer* clone() const = 0;

    // A tracer that cannot fail (a test double, say) keeps these defaults.
    virtual bool isValid() const { return true; }
    virtual QString errorMessage() const { return QString(); }
};

} // namespace Velm
