/*
 * Tests a mesh for polygons that repeat a vertex and for non-manifold topology, and leaves it as
 * it is when neither is found. Otherwise a copy goes through the repair, and each surviving
 * polygon's source number travels with it so that flags and vertex numbers can be matched to the
 * mesh as read. The report takes its positions from that earlier mesh, and the caller's arrays are
 * replaced only as the last step.
 */
#include "exchange/BasemeshTopologyRepair.h"

#include "mesh/IndexUtils.h"
#include "mesh/ManifoldCheck.h"
#include "mesh/MaskUtils.h"
#include "mesh/TopologyRepair.h"

#include <QDebug>

namespace {

// Appends, for every corner c of polygon p accepted by take, the edge from c to the next
// corner of the polygon.
template <typename Take>
void appendPolygonEdges(const GoZMeshArrays& mesh, int p, Take take, QVector<QVector3D>& edges)
{
    // The start table has one entry more than there are polygons. With starts 0, 4, 7, polygon 1
    // covers corners 4 to 6, and the edge from corner 6 closes back to corner 4.
    const int first = mesh.polygonStarts[p];
    const int end = mesh.polygonStarts[p + 1];
    for (int c = first; c < end; ++c) {
        if (!take(c))
            continue;
        const int next = c + 1 < end ? c + 1 : first;
        edges.append(mesh.vertices[mesh.polygonVertexIndices[c]]);
        edges.append(mesh.vertices[mesh.polygonVertexIndices[next]]);
    }
}

bool needsRepair(const GoZMeshArrays& mesh)
{
    const int vertexCount = mesh.vertices.size();
    const QVector<bool> repeated =
        GeometryStack2::findPolygonsWithRepeatedVertices(mesh.polygonVertexIndices, mesh.polygonStarts, vertexCount);
    // A repeated vertex is enough to ask for the repair, so the manifold test runs only on meshes
    // without one. Its two output lists are dropped; only the answer counts here.
    if (GeometryStack2::countValue(repeated, true) > 0)
        return true;
    QVector<int> edgeCorners;
    QVector<int> singular;
    return !isManifold(mesh.polygonVertexIndices, mesh.polygonStarts, vertexCount, edgeCorners, singular);
}

} // namespace

bool repairBasemeshTopology(GoZMeshArrays& mesh, BasemeshTopologyReport& report, QString& message)
{
    // Reset before any return, so a reused report carries nothing over and says "not repaired" for
    // a sound mesh or a failure.
    report = BasemeshTopologyReport();
    if (!needsRepair(mesh))
        return true;

    // Two copies are needed: the repair rewrites one in place, while the other keeps the numbering
    // that the flags, the vertex map and the report positions refer to.
    const GoZMeshArrays asRead = mesh;
    GoZMeshArrays repaired = mesh;
    const QVector<int> isolated = GeometryStack2::maskToIndices(
        GeometryStack2::maskFromIndices(asRead.vertices.size(), asRead.polygonVertexIndices, false, true));
    const QVector<int> unusedTexCoords = GeometryStack2::maskToIndices(
        GeometryStack2::maskFromIndices(asRead.texCoords.size(), asRead.polygonTexCoordIndices, false, true));

    // The repair carries per-polygon values along; the polygon numbers ride in the material
    // slot (every polygon's material is 0 anyway) to bring the host flags along.
    repaired.materialIndices = GeometryStack2::identityIndices(asRead.polygonSizes.size());

    // The vertex, corner and polygon findings are used below as indices into the mesh as read, not
    // into the repaired arrays.
    QVector<bool> invalidPolygons;
    QVector<bool> invalidTexturePolygons;
    QVector<int> nonManifoldEdgeCorners;
    QVector<int> nonManifoldTextureEdgeCorners;
    QVector<int> singularVertices;
    QVector<int> singularTexCoords;
    if (!checkAndRepairTopology(repaired.polygonStarts, repaired.polygonSizes, repaired.polygonVertexIndices,
                                repaired.vertices, repaired.polygonTexCoordIndices, repaired.texCoords,
                                repaired.polygroupIndices, repaired.materialIndices, invalidPolygons,
                                invalidTexturePolygons, nonManifoldEdgeCorners, nonManifoldTextureEdgeCorners,
                                singularVertices, singularTexCoords, &message)) {
        return false;
    }

    const int polygonCount = repaired.polygonSizes.size();
    QVector<bool> flags(polygonCount, false);
    // The repair keeps the corners of a polygon in their order, so corner k of a kept
    // polygon names the same vertex before and after, in the two numberings.
    QVector<int> repairedVertexOfVertex(asRead.vertices.size(), -1);
    for (int p = 0; p < polygonCount; ++p) {
        const int source = repaired.materialIndices.value(p, -1);
        // The carried number must name a flagged source polygon, and the corner counts must agree,
        // or the loop over k would pair corners of different polygons. A missing entry reads as -1
        // and fails here too.
        if (source < 0 || source >= asRead.flaggedPolygons.size()
            || repaired.polygonSizes[p] != asRead.polygonSizes[source]) {
            message = QStringLiteral("The topology repair lost track of polygon %1").arg(p);
            return false;
        }
        flags[p] = asRead.flaggedPolygons[source];
        for (int k = 0; k < repaired.polygonSizes[p]; ++k) {
            int& target = repairedVertexOfVertex[asRead.polygonVertexIndices[asRead.polygonStarts[source] + k]];
            // The first kept corner wins. If vertex 5 becomes 5 in polygon 0 and 9 in polygon 3,
            // its entry stays 5; a vertex that no kept polygon uses stays at -1.
            if (target < 0)
                target = repaired.polygonVertexIndices[repaired.polygonStarts[p] + k];
        }
    }
    repaired.flaggedPolygons = flags;
    // The polygon numbers have done their work and must not leave this function as materials.
    repaired.materialIndices = QVector<int>(polygonCount, 0);

    if (GeometryStack2::countValue(invalidPolygons, true) == 0
        && GeometryStack2::countValue(invalidTexturePolygons, true) == 0 && nonManifoldEdgeCorners.isEmpty()
        && nonManifoldTextureEdgeCorners.isEmpty() && singularVertices.isEmpty() && singularTexCoords.isEmpty()
        && isolated.isEmpty() && unusedTexCoords.isEmpty()) {
        qDebug() << "Manifold checked";
    }

    report.repaired = true;
    report.repairedVertexOfVertex = repairedVertexOfVertex;
    for (int v : singularVertices) {
        if (v >= 0 && v < asRead.vertices.size())
            report.singularVertices.append(asRead.vertices[v]);
    }
    for (int v : isolated)
        report.isolatedVertices.append(asRead.vertices[v]);
    const QVector<bool> edgeCornerMask =
        GeometryStack2::maskFromIndices(asRead.polygonVertexIndices.size(), nonManifoldEdgeCorners, true, true);
    const int polygonsAsRead = asRead.polygonSizes.size();
    for (int p = 0; p < polygonsAsRead; ++p)
        appendPolygonEdges(
            asRead, p, [&](int c) { return edgeCornerMask[c]; }, report.nonManifoldEdges);
    // The second bound covers an invalid-polygon list shorter than the polygon count; polygons
    // beyond its end add nothing to the report.
    for (int p = 0; p < polygonsAsRead && p < invalidPolygons.size(); ++p) {
        if (!invalidPolygons[p])
            continue;
        ++report.invalidPolygonCount;
        appendPolygonEdges(
            asRead, p, [](int) { return true; }, report.invalidPolygonEdges);
    }
    // Assigned after the last failure return, so a caller that gets false still holds the mesh it
    // passed in.
    mesh = repaired;
    return true;
}
