#pragma once
// The part of the base mesh that one wrapping fits: the selected polygons
// with the vertices they use, and the maps between the part and the whole
// base mesh. Free functions over plain data, the steps of a wrapping request
// (WrappingRequest.h); no state, callable from any thread.
//
// Failure: masks whose size does not match the mesh are caller errors that
// the callers refuse at their boundary (polygonFlagsOf for the host's flags);
// merging a vertex list of the wrong size keeps the base mesh's positions and
// returns false.

#include "mesh/GeomStackTriangulated.h"

#include <QVector3D>
#include <QVector>

#include <memory>

namespace Wrapping {

struct WrappingPart
{
    // The selected polygons with the vertices they use, in ascending order of
    // their base-mesh index; polygroups, materials and their names kept; no
    // texture coordinates, normals computed from the polygons.
    std::unique_ptr<GeometryStack2::GeomStackTriangulated> mesh;
    // Base polygon of every part polygon, ascending.
    QVector<int> polygons;
    // Per base vertex its index in the part, -1 for a vertex no selected polygon uses.
    QVector<int> vertexMap;
};

// flags when it holds one flag per polygon of mesh; otherwise (flags made for
// another numbering of the polygons, such as the mesh before a topology
// repair) no flag at all, with a warning.
QVector<bool> polygonFlagsOf(const GeometryStack2::GeomStack& mesh, const QVector<bool>& flags, const char* what);

// selected has one flag per base polygon.
WrappingPart buildWrappingPart(const GeometryStack2::GeomStackTriangulated& base, const QVector<bool>& selected);

// One flag per part vertex: true for every vertex of a part polygon whose base
// polygon is set in excludedPolygons (one flag per base polygon).
QVector<char> partExclusionFlags(const WrappingPart& part, const QVector<bool>& excludedPolygons);

// The base mesh's positions with every vertex of the part replaced by its
// position in partVertices (one per part vertex).
bool mergePartVertices(const QVector<QVector3D>& baseVertices, const QVector<QVector3D>& partVertices,
                       const QVector<int>& vertexMap, QVector<QVector3D>& merged);

} // namespace Wrapping
