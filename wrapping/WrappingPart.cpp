/*
 * Cuts the selected polygons out of a base mesh as a mesh of their own and carries data between
 * the two numberings. buildWrappingPart records the base index of each part polygon and the part
 * index of each base vertex. partExclusionFlags uses the first list to bring base polygon flags
 * onto part vertices, and mergePartVertices uses the second to put fitted positions back.
 */
#include "wrapping/WrappingPart.h"

#include "mesh/IndexUtils.h"
#include "mesh/MaskUtils.h"
#include "mesh/MeshComponents.h"

#include <QtGlobal>

namespace Wrapping {

namespace {

template <typename T>
QVector<T> gatherPolygonValues(const QVector<T>& values, const QVector<int>& polygons)
{
    // An empty attribute list stays empty instead of being indexed; otherwise the result follows
    // the order of polygons, one value each.
    QVector<T> gathered;
    if (values.isEmpty())
        return gathered;
    gathered.reserve(polygons.size());
    for (int p : polygons)
        gathered.append(values[p]);
    return gathered;
}

} // namespace

QVector<bool> polygonFlagsOf(const GeometryStack2::GeomStack& mesh, const QVector<bool>& flags, const char* what)
{
    const int polygonCount = mesh.polygonCount();
    if (flags.size() == polygonCount)
        return flags;
    qWarning("%s: %d flags for a mesh of %d polygons; none taken", what, flags.size(), polygonCount);
    return QVector<bool>(polygonCount, false);
}

WrappingPart buildWrappingPart(const GeometryStack2::GeomStackTriangulated& base, const QVector<bool>& selected)
{
    WrappingPart part;
    part.polygons = GeometryStack2::maskToIndices(selected, true);

    QVector<int> corners;
    QVector<int> starts;
    QVector<QVector3D> vertices;
    Velm::extractPolygons(base.polygonVertexIndices, base.polygonStarts, base.vertices, part.polygons, corners, starts,
                          vertices);
    part.mesh = std::make_unique<GeometryStack2::GeomStackTriangulated>(
        vertices, corners, GeometryStack2::polygonSizesFromStarts(starts), starts, QVector<QVector2D>(), QVector<int>(),
        QVector<QVector3D>(), gatherPolygonValues(base.polygroupIndices, part.polygons), base.polygroupNames,
        gatherPolygonValues(base.materialIndices, part.polygons), base.materialNames, base.materialLibrary);

    // The map must number vertices as the extraction did, in ascending base order. If only
    // vertices 2 and 5 of six are used, it reads -1, -1, 0, -1, -1, 1.
    const QVector<bool> used = GeometryStack2::polygonListToVertexMask(base.polygonVertexIndices, base.polygonStarts,
                                                                       base.vertices.size(), part.polygons, true);
    part.vertexMap = GeometryStack2::maskToIndexMap(used, true);
    return part;
}

QVector<char> partExclusionFlags(const WrappingPart& part, const QVector<bool>& excludedPolygons)
{
    const GeometryStack2::GeomStackTriangulated& mesh = *part.mesh;
    QVector<char> flags(mesh.vertices.size(), 0);
    for (int k = 0; k < part.polygons.size(); ++k) {
        const int basePolygon = part.polygons[k];
        if (basePolygon >= excludedPolygons.size() || !excludedPolygons[basePolygon])
            continue;
        // k numbers the polygon within the part, unlike basePolygon. A vertex shared with a
        // polygon that is not excluded is flagged as well.
        for (int c = mesh.polygonStarts[k]; c < mesh.polygonStarts[k + 1]; ++c)
            flags[mesh.polygonVertexIndices[c]] = 1;
    }
    return flags;
}

bool mergePartVertices(const QVector<QVector3D>& baseVertices, const QVector<QVector3D>& partVertices,
                       const QVector<int>& vertexMap, QVector<QVector3D>& merged)
{
    // Copied before the checks, so a false return still leaves a complete set of base positions in
    // merged.
    merged = baseVertices;
    if (vertexMap.size() != baseVertices.size())
        return false;
    // Counts the base vertices that belong to the part; a map of -1, 0, -1, 1 needs exactly two
    // part positions. The empty list of a failed run is therefore turned down for a part that has
    // vertices.
    int partCount = 0;
    for (int index : vertexMap)
        partCount += index >= 0;
    if (partCount != partVertices.size())
        return false;
    for (int i = 0; i < baseVertices.size(); ++i)
        if (vertexMap[i] >= 0)
            merged[i] = partVertices[vertexMap[i]];
    return true;
}

} // namespace Wrapping
