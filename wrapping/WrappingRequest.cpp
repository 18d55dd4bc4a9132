/*
 * Turns a scene into the inputs of one wrapping run and builds the worker from them.
 * makeWrappingRequest cuts out the part and expresses flags and base-side points in its numbering,
 * and createWrappingWorker passes these on with the scan. checkPointPairs is separate and is not
 * called by either, so a caller that wants the pairs verified runs it beforehand.
 */
#include "wrapping/WrappingRequest.h"

#include "spatial/ClosestPointsOnMesh.h"
#include "wrapping/WrappingWorker.h"

namespace Wrapping {

InputCheck checkPointPairs(const GeometryStack2::GeomStackTriangulated& basemesh,
                           const GeometryStack2::GeomStackTriangulated& scan,
                           const QVector<Velm::VPointOnTriangle>& basePoints,
                           const QVector<Velm::VPointOnTriangle>& scanPoints)
{
    if (basePoints.size() != scanPoints.size())
        return InputCheck::refused(QStringLiteral("Point Correspondence step should contain equal number of points."));
    for (const Velm::VPointOnTriangle& point : basePoints)
        if (!point.isOn(basemesh.triangleVertexIndices))
            return InputCheck::refused(
                QStringLiteral("A point of the basemesh does not lie on the basemesh; place the points again."));
    for (const Velm::VPointOnTriangle& point : scanPoints)
        if (!point.isOn(scan.triangleVertexIndices))
            return InputCheck::refused(QStringLiteral(
                "A point of the target model does not lie on the target model; place the points again."));
    return InputCheck::passed();
}

QVector<bool> allPolygons(const GeometryStack2::GeomStack& mesh)
{
    return QVector<bool>(mesh.polygonCount(), true);
}

WrappingRequest makeWrappingRequest(const WrappingScene& scene, const WrappingParameters& parameters)
{
    const GeometryStack2::GeomStackTriangulated& scan = *scene.scan;
    WrappingRequest request;
    // The part comes first because the exclusion flags and the base-side points below are both
    // expressed in its numbering.
    request.part = buildWrappingPart(*scene.basemesh, scene.selectedPolygons);
    request.exclusionFlags = partExclusionFlags(request.part, scene.excludedPolygons);
    const GeometryStack2::GeomStackTriangulated& part = *request.part.mesh;
    // Triangle indices of the whole base mesh do not hold on the part, so the points arrive as
    // positions and are located anew. A point on an unselected polygon lands on the nearest place
    // of the part.
    request.basePointsOnPart = SBVH::closestPointsOnMesh(scene.basePoints, part.vertices, part.triangleVertexIndices);
    request.scanPoints = scene.scanPoints;
    request.alignment = scene.alignment;
    request.scanVertices = scan.vertices;
    request.scanNormals = scan.normals;
    request.scanTriangles = scan.triangleVertexIndices;
    request.parameters = parameters;
    return request;
}

Velm::WrappingWorker* createWrappingWorker(const WrappingRequest& request)
{
    const GeometryStack2::GeomStackTriangulated& part = *request.part.mesh;
    // The alignment serves as the base matrix and the scan keeps the identity, so the scan's
    // coordinates are the common frame before scaling. The worker undoes scale and alignment on
    // its results, which can then go straight to mergePartVertices.
    return new Velm::WrappingWorker(part.vertices, part.triangleVertexIndices, request.alignment, request.scanVertices,
                                    request.scanNormals, QMatrix4x4(), request.scanTriangles, request.basePointsOnPart,
                                    request.scanPoints, request.exclusionFlags, request.parameters, 1.0f);
}

QVector<char> partVertexValues(const WrappingPart& part, const QVector<char>& baseValues)
{
    QVector<char> values(part.mesh->vertexCount(), 0);
    // The loop stops at the shorter list, and part vertices not reached keep 0. With a map of -1,
    // 0, 1 and base values 5, 6, the part gets 6, 0.
    for (int v = 0; v < part.vertexMap.size() && v < baseValues.size(); ++v)
        if (part.vertexMap[v] >= 0)
            values[part.vertexMap[v]] = baseValues[v];
    return values;
}

} // namespace Wrapping
