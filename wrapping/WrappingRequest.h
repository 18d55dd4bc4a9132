// One wrapping from the scene to the result, GUI-free: the scene (base mesh,
// scan, the polygons of the component, the polygons whose vertices get no
// fitting target, the point pairs, the alignment) and the wrapping parameters
// become a request - the part of the base mesh that is fitted, its exclusion
// flags, the base-side points found again on the part, the scan as the worker
// takes it - from which the one wrapping worker is built; its result goes back
// into the base mesh's numbering. The wrapping page, the headless exchange run
// and the wrapping benchmark harness all wrap through these functions, so the
// three give the same shape for the same input.
//
//   Wrapping::WrappingScene scene{&base, &scan};
//   scene.selectedPolygons = ...; scene.excludedPolygons = ...;
//   const Wrapping::WrappingRequest request = Wrapping::makeWrappingRequest(scene, parameters);
//   auto* worker = Wrapping::createWrappingWorker(request); // no parent; run it on its thread
//   ... worker's finished(partVertices) ...
//   Wrapping::mergePartVertices(base.vertices, partVertices, request.part.vertexMap, merged);
//
// Free functions over plain data; any thread (the worker is a QObject of the
// calling thread until moved). The scene's meshes are borrowed for the call;
// the request holds its own (implicitly shared) copies.
#pragma once

#include "mesh/GeomStackTriangulated.h"
#include "mesh/VPointOnTriangle.h"
#include "wrapping/InputCheck.h"
#include "wrapping/WrappingParameters.h"
#include "wrapping/WrappingPart.h"

#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

namespace Velm {
class WrappingWorker;
}

namespace Wrapping {

struct WrappingScene
{
    const GeometryStack2::GeomStackTriangulated* basemesh = nullptr;
    const GeometryStack2::GeomStackTriangulated* scan = nullptr;
    // One flag per base polygon: the polygons that are wrapped.
    QVector<bool> selectedPolygons;
    // Per base polygon: its vertices get no fitting target (they still move
    // with the deformation graph). Shorter lists leave the rest unflagged.
    QVector<bool> excludedPolygons;
    // Positions of the base-side points on the base mesh, paired by index with scanPoints.
    QVector<QVector3D> basePoints;
    // Scan-side points, triangle indices of the scan.
    QVector<Velm::VPointOnTriangle> scanPoints;
    // Places the base mesh onto the scan.
    QMatrix4x4 alignment;
};

struct WrappingRequest
{
    // The selected polygons with the vertices they use, and the vertex map back.
    WrappingPart part;
    // One per part vertex: used by an excluded polygon.
    QVector<char> exclusionFlags;
    // The scene's base-side points found again on the part by closest point.
    QVector<Velm::VPointOnTriangle> basePointsOnPart;
    QVector<Velm::VPointOnTriangle> scanPoints;
    QMatrix4x4 alignment;
    QVector<QVector3D> scanVertices;
    // As the scan holds them: one per scan vertex, or the worker refuses the run.
    QVector<QVector3D> scanNormals;
    QVector<int> scanTriangles;
    WrappingParameters parameters;
};

// The point pairs a wrapping takes: as many base-side points as scan-side ones,
// each on a triangle of its own mesh. Refused with the text the user is shown.
InputCheck checkPointPairs(const GeometryStack2::GeomStackTriangulated& basemesh,
                           const GeometryStack2::GeomStackTriangulated& scan,
                           const QVector<Velm::VPointOnTriangle>& basePoints,
                           const QVector<Velm::VPointOnTriangle>& scanPoints);

// The whole base mesh selected: one flag per base polygon, all set.
QVector<bool> allPolygons(const GeometryStack2::GeomStack& mesh);

WrappingRequest makeWrappingRequest(const WrappingScene& scene, const WrappingParameters& parameters);

// The worker that wraps the request's part, aligned by the request's alignment,
// onto the scan, reporting positions in the part's own frame. No parent; the
// caller runs it (startWrappingWorkerThread) or deletes it.
Velm::WrappingWorker* createWrappingWorker(const WrappingRequest& request);

// One value per part vertex, taken from values given per base vertex.
QVector<char> partVertexValues(const WrappingPart& part, const QVector<char>& baseValues);

} // namespace Wrapping
