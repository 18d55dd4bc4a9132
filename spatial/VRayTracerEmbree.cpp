/*
 * Answers ray queries by handing a triangle mesh to Embree and translating the hits back. Both
 * constructors store the arrays and call build(), which records a failure instead of throwing;
 * intersect() and updateVertices() test for it before they touch the scene. The scene points
 * straight into the stored vectors, so their storage may change only together with a new buffer
 * binding and commit, as updateVertices() does. The mask and culling are applied during traversal
 * by filterHit(), which finds its settings in a context on the stack of intersect().
 */
#include "spatial/VRayTracerEmbree.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace Velm {

namespace {

// Embree reads the last element of a shared buffer with a 16-byte load, past
// the end of a tightly sized array. A vector with spare capacity already has
// a readable tail; any other is copied once into one that has.
template <class T>
QVector<T> withReadableTail(const QVector<T>& v)
{
    // One spare element is enough: a 16-byte load of the last 12-byte vertex or index triple runs
    // 4 bytes over, and a spare int already covers 4.
    if (v.capacity() > v.size())
        return v;
    QVector<T> copy;
    copy.reserve(v.size() + 1);
    copy.resize(v.size());
    std::copy(v.constBegin(), v.constEnd(), copy.begin());
    return copy;
}

// Corner 1 of triangle 4 reads indices[13]. Nothing is range-checked here; build() has refused bad
// indices before a query can get this far.
QVector3D cornerOf(const QVector<QVector3D>& vertices, const QVector<int>& indices, int triangle, int corner)
{
    return vertices[indices[3 * triangle + corner]];
}

bool isFinite(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

} // namespace

// Embree may report from any thread; queries read only the flag, so casting
// on many threads takes no lock.
struct VRayTracerEmbree::ErrorLog
{
    std::atomic<bool> failed{false};
    std::mutex mutex;
    QString first;
};

// The intersect context carries the face-culling mode and the mask to the
// filter; Embree hands the filter the pointer it was given.
struct VRayTracerEmbree::QueryContext
{
    // Must stay the first member: Embree passes back a pointer to base, and filterHit() casts it
    // to the whole QueryContext.
    RTCIntersectContext base;
    int faceCulling;
    const VRayTracerEmbree* tracer;
};

VRayTracerEmbree::VRayTracerEmbree(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices,
                                   bool staticScene)
    : m_vertices(withReadableTail(vertices)), m_triangleIndices(withReadableTail(triangleIndices)),
      m_errors(new ErrorLog)
{
    // Runs in the body because it hands out pointers into the stored vectors and may call fail(),
    // which needs m_errors.
    build(staticScene);
}

VRayTracerEmbree::VRayTracerEmbree(const QVector<QVector2D>& points, const QVector<int>& triangleIndices)
    : m_triangleIndices(withReadableTail(triangleIndices)), m_errors(new ErrorLog)
{
    // The extra element gives the readable tail directly, and the appends below never reallocate.
    m_vertices.reserve(points.size() + 1);
    for (const QVector2D& p : points)
        m_vertices.append(QVector3D(p.x(), p.y(), 0.0f));
    build(true);
}

VRayTracerEmbree::~VRayTracerEmbree()
{
    // This body runs before the members are destroyed, so the arrays and the error log are still
    // there while Embree lets go of them. Handles that a failed build never created are null and
    // skipped.
    if (m_geometry)
        rtcReleaseGeometry(m_geometry);
    if (m_scene)
        rtcReleaseScene(m_scene);
    if (m_device)
        rtcReleaseDevice(m_device);
}

void VRayTracerEmbree::fail(const QString& message)
{
    std::lock_guard<std::mutex> lock(m_errors->mutex);
    // Only the first message is kept, so follow-on errors cannot hide the cause.
    if (m_errors->first.isEmpty())
        m_errors->first = message;
    // Raised after the message is stored, so whoever sees the flag also finds the text. Nothing
    // lowers it again: a failed tracer stays failed.
    m_errors->failed = true;
}

bool VRayTracerEmbree::checkDevice(const char* step)
{
    // Reading the code also resets it in Embree, so each call covers the steps since the previous
    // one. The result is isValid(), which also turns false for errors that arrived through the
    // callback, and needs m_scene to be set already.
    const RTCError code = rtcGetDeviceError(m_device);
    if (code != RTC_ERROR_NONE)
        fail(QStringLiteral("Embree error %1 while %2").arg(int(code)).arg(QLatin1String(step)));
    return isValid();
}

void VRayTracerEmbree::build(bool staticScene)
{
    m_device = rtcNewDevice(nullptr);
    if (!m_device) {
        fail(QStringLiteral("Embree device could not be created (error %1)").arg(int(rtcGetDeviceError(nullptr))));
        return;
    }
    // Embree keeps the this pointer for later reports, which works because the tracer can be
    // neither copied nor moved.
    rtcSetDeviceErrorFunction(
        m_device,
        [](void* user, RTCError code, const char* text) {
            static_cast<VRayTracerEmbree*>(user)->fail(
                QStringLiteral("Embree error %1: %2").arg(int(code)).arg(QString::fromUtf8(text ? text : "")));
        },
        this);
    // Masks and culling run in a filter; without filter support they would be
    // ignored silently.
    if (!rtcGetDeviceProperty(m_device, RTC_DEVICE_PROPERTY_FILTER_FUNCTION_SUPPORTED)) {
        fail(QStringLiteral("Embree was built without filter functions: face culling and masks are unavailable"));
        return;
    }

    const int vertexCount = m_vertices.size();
    const int triangles = triangleCount();
    // Neither Embree nor cornerOf() checks indices, so a bad one has to stop the build here.
    // Leftover indices are not looked at: 8 indices make 2 triangles and the last two belong to
    // none.
    for (int i = 0; i < 3 * triangles; ++i) {
        const int index = m_triangleIndices[i];
        if (index < 0 || index >= vertexCount) {
            fail(QStringLiteral("Triangle %1 refers to vertex %2 of %3").arg(i / 3).arg(index).arg(vertexCount));
            return;
        }
    }

    m_scene = rtcNewScene(m_device);
    // The context filter flag is what lets the filter set in intersect() run at all; the robust
    // flag trades some speed for fewer rays slipping through shared edges.
    const int flags =
        RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION | (staticScene ? 0 : RTC_SCENE_FLAG_DYNAMIC);
    rtcSetSceneFlags(m_scene, RTCSceneFlags(flags));
    rtcSetSceneBuildQuality(m_scene, staticScene ? RTC_BUILD_QUALITY_HIGH : RTC_BUILD_QUALITY_LOW);
    if (!checkDevice("creating the scene"))
        return;

    // Embree refuses empty buffers; a mesh without triangles is an empty
    // scene in which every ray misses.
    if (triangles > 0) {
        m_geometry = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetGeometryBuildQuality(m_geometry, staticScene ? RTC_BUILD_QUALITY_HIGH : RTC_BUILD_QUALITY_REFIT);
        // constData() matters: data() would detach a vector shared with the caller and copy the
        // whole mesh.
        rtcSetSharedGeometryBuffer(m_geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, m_vertices.constData(), 0,
                                   sizeof(QVector3D), size_t(vertexCount));
        rtcSetSharedGeometryBuffer(m_geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                   m_triangleIndices.constData(), 0, 3 * sizeof(int), size_t(triangles));
        rtcCommitGeometry(m_geometry);
        m_geometryId = rtcAttachGeometry(m_scene, m_geometry);
        if (!checkDevice("creating the triangle mesh"))
            return;
    }
    rtcCommitScene(m_scene);
    checkDevice("building the scene");
}

bool VRayTracerEmbree::isValid() const
{
    return !m_errors->failed && m_scene;
}

QString VRayTracerEmbree::errorMessage() const
{
    std::lock_guard<std::mutex> lock(m_errors->mutex);
    return m_errors->first;
}

// Embree calls this for candidate hits during traversal. Setting a valid entry to 0 rejects that
// hit and the ray goes on, so a triangle further along can still be found.
void VRayTracerEmbree::filterHit(const RTCFilterFunctionNArguments* args)
{
    const QueryContext* context = reinterpret_cast<const QueryContext*>(args->context);
    const VRayTracerEmbree* tracer = context->tracer;
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] != -1)
            continue;
        const int triangle = int(RTCHitN_primID(args->hit, args->N, i));
        // An empty mask lets every triangle through. Any other has one entry per triangle, as
        // setTriangleMask() insists, so the index is in range.
        if (!tracer->m_triangleMask.isEmpty() && !tracer->m_triangleMask[triangle]) {
            args->valid[i] = 0;
            continue;
        }
        const int mode = context->faceCulling;
        if (mode != 1 && mode != 2)
            continue;
        // The front is taken from the corners, not from Embree's normal, whose
        // sign convention is the library's.
        const QVector3D p0 = cornerOf(tracer->m_vertices, tracer->m_triangleIndices, triangle, 0);
        const QVector3D p1 = cornerOf(tracer->m_vertices, tracer->m_triangleIndices, triangle, 1);
        const QVector3D p2 = cornerOf(tracer->m_vertices, tracer->m_triangleIndices, triangle, 2);
        // For corners (0,0,0), (1,0,0), (0,1,0) this is (0,0,1). A ray running along (0,0,-1)
        // gives -1, which mode 2 keeps and mode 1 drops.
        const QVector3D n = QVector3D::crossProduct(p1 - p0, p2 - p0);
        const QVector3D d(RTCRayN_dir_x(args->ray, args->N, i), RTCRayN_dir_y(args->ray, args->N, i),
                          RTCRayN_dir_z(args->ray, args->N, i));
        const float along = QVector3D::dotProduct(d, n);
        // Written as a negation so that the modes stay exact opposites: a NaN product is kept by
        // mode 1 and dropped by mode 2.
        const bool keep = mode == 1 ? !(along <= 0.0f) : along <= 0.0f;
        if (!keep)
            args->valid[i] = 0;
    }
}

bool VRayTracerEmbree::intersect(const QVector3D& origin, const QVector3D& direction, float tNear, float tFar,
                                 int faceCulling, int* triangleIndex, float* distance, float* u, float* v,
                                 QVector3D* geometricNormal) const
{
    // The negated comparison also turns away NaN bounds. A mesh without triangles has no geometry
    // and misses here.
    if (!m_geometry || !isFinite(origin) || !isFinite(direction) || !(tNear <= tFar) || !isValid())
        return false;
    // Embree 3 refuses a negative ray start: start at the near end instead
    // and add the offset back to the distance.
    const float shift = tNear < 0.0f ? tNear : 0.0f;
    const QVector3D start = origin + direction * shift;

    RTCRayHit query;
    query.ray.org_x = start.x();
    query.ray.org_y = start.y();
    query.ray.org_z = start.z();
    query.ray.dir_x = direction.x();
    query.ray.dir_y = direction.y();
    query.ray.dir_z = direction.z();
    query.ray.tnear = tNear - shift;
    query.ray.tfar = tFar - shift;
    query.ray.time = 0.0f;
    query.ray.mask = 0xFFFFFFFFu;
    query.ray.id = 0;
    query.ray.flags = 0;
    // Embree leaves the hit untouched on a miss, so this preset value is how a miss is recognised
    // after the call.
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    query.hit.primID = RTC_INVALID_GEOMETRY_ID;
    query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;

    QueryContext context;
    // Clears the filter pointer, so it has to come before the filter is assigned below.
    rtcInitIntersectContext(&context.base);
    context.faceCulling = faceCulling;
    context.tracer = this;
    // Without a mask or a culling mode every candidate is accepted: skip the
    // filter and let Embree run at full speed.
    if (!m_triangleMask.isEmpty() || faceCulling == 1 || faceCulling == 2)
        context.base.filter = &VRayTracerEmbree::filterHit;

    rtcIntersect1(m_scene, &context.base, &query);
    if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return false;

    const int triangle = int(query.hit.primID);
    if (triangleIndex)
        *triangleIndex = triangle;
    if (distance)
        *distance = query.ray.tfar + shift;
    if (u)
        *u = query.hit.u;
    if (v)
        *v = query.hit.v;
    if (geometricNormal) {
        // For the corners (0,0,0), (1,0,0), (0,1,0) the result is (0,0,-1). It is not normalised:
        // its length is twice the triangle's area.
        const QVector3D p0 = cornerOf(m_vertices, m_triangleIndices, triangle, 0);
        const QVector3D p1 = cornerOf(m_vertices, m_triangleIndices, triangle, 1);
        const QVector3D p2 = cornerOf(m_vertices, m_triangleIndices, triangle, 2);
        *geometricNormal = QVector3D::crossProduct(p0 - p1, p2 - p0);
    }
    return true;
}

VRayTracer* VRayTracerEmbree::clone() const
{
    // The copy gets its own device and error log, and is static even when this tracer is dynamic.
    // It can fail on its own, so the caller should ask its isValid().
    auto* copy = new VRayTracerEmbree(m_vertices, m_triangleIndices, true);
    copy->setTriangleMask(m_triangleMask);
    return copy;
}

bool VRayTracerEmbree::setTriangleMask(const QVector<bool>& mask)
{
    if (!mask.isEmpty() && mask.size() != triangleCount())
        return false;
    m_triangleMask = mask;
    return true;
}

void VRayTracerEmbree::clearTriangleMask()
{
    m_triangleMask.resize(0);
}

bool VRayTracerEmbree::hasTriangleMask() const
{
    return !m_triangleMask.isEmpty();
}

bool VRayTracerEmbree::updateVertices(const QVector<QVector3D>& vertices)
{
    if (vertices.size() != m_vertices.size() || !isValid())
        return false;
    // This may free the storage the scene still points at, so the buffer has to be bound again
    // below before the next query.
    m_vertices = withReadableTail(vertices);
    // Without triangles there is nothing to rebind, but the new positions still count for
    // vertices() and clone().
    if (!m_geometry)
        return true;
    rtcSetSharedGeometryBuffer(m_geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, m_vertices.constData(), 0,
                               sizeof(QVector3D), size_t(m_vertices.size()));
    // The geometry is committed before the scene, which takes in only committed changes.
    rtcCommitGeometry(m_geometry);
    rtcCommitScene(m_scene);
    return checkDevice("updating the vertices");
}

} // namespace Velm
