#pragma once
// The ray tracer over Embree 3. The mesh arrays are shared with the caller
// (Qt implicit sharing), not copied, unless a vector has no spare capacity:
// Embree reads past the last element of a buffer with 16-byte loads, so such
// a vector is copied once into storage with a readable tail. The tracer holds
// its arrays while the scene exists, so the caller may change or free its own
// vectors at any time (a change detaches them).
//
// Each tracer has its own Embree device and one triangle mesh in one scene.
// Static tracers build for query speed; dynamic ones refit on
// updateVertices(). The triangle mask is read at every query, so changing it
// needs no rebuild. Threads, culling and failure: see Velm::VRayTracer.

#include "spatial/VRayTracer.h"

#include <QVector2D>
#include <QVector>

#include <embree3/rtcore.h>

#include <memory>

namespace Velm {

class VRayTracerEmbree : public VRayTracer
{
public:
    VRayTracerEmbree(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices, bool staticScene);
    // A flat layout: every point (x, y) becomes the vertex (x, y, 0); rays
    // along z find the triangle containing a given (x, y).
    VRayTracerEmbree(const QVector<QVector2D>& points, const QVector<int>& triangleIndices);
    ~VRayTracerEmbree() override;
    VRayTracerEmbree(const VRayTracerEmbree&) = delete;
    VRayTracerEmbree& operator=(const VRayTracerEmbree&) = delete;

    bool intersect(const QVector3D& origin, const QVector3D& direction, float tNear, float tFar, int faceCulling,
                   int* triangleIndex, float* distance, float* u, float* v, QVector3D* geometricNormal) const override;
    // A static tracer over the current vertex positions with the same mask.
    VRayTracer* clone() const override;
    bool isValid() const override;
    QString errorMessage() const override;

    // One flag per triangle, false = cannot be hit. Refused (false, mask
    // unchanged) unless it has exactly one entry per triangle.
    bool setTriangleMask(const QVector<bool>& mask);
    void clearTriangleMask();
    bool hasTriangleMask() const;

    // New positions for the same number of vertices; false (nothing
    // changed) for another count or a tracer that failed.
    bool updateVertices(const QVector<QVector3D>& vertices);

    int triangleCount() const { return m_triangleIndices.size() / 3; }
    const QVector<QVector3D>& vertices() const { return m_vertices; }

private:
    struct ErrorLog;
    struct QueryContext;

    void build(bool staticScene);
    bool checkDevice(const char* step);
    void fail(const QString& message);
    static void filterHit(const RTCFilterFunctionNArguments* args);

    QVector<QVector3D> m_vertices;
    QVector<int> m_triangleIndices;
    QVector<bool> m_triangleMask;
    RTCDevice m_device = nullptr;
    RTCScene m_scene = nullptr;
    RTCGeometry m_geometry = nullptr;
    unsigned m_geometryId = RTC_INVALID_GEOMETRY_ID;
    std::unique_ptr<ErrorLog> m_errors;
};

} // namespace Velm
