/*
 * Repairs polygon meshes stored as corner arrays, in which polygonStarts divides the corners among
 * polygons and each corner holds a value index. checkAndRepairTopology validates the input,
 * removes polygons that repeat a vertex or texture coordinate, then splits what is still
 * non-manifold, for vertices and texture coordinates separately. Splitting joins corners across
 * manifold edges in a union-find and makes every resulting set a value of its own. Because removal
 * renumbers the elements, the lists of kept ones are recorded beforehand and used at the end to
 * translate the reports back.
 */
#include "mesh/TopologyRepair.h"

#include "mesh/IndexUtils.h"
#include "mesh/MaskUtils.h"
#include "mesh/MeshComponents.h"
#include "mesh/UnionFind.h"

#include <vector>

namespace GeometryStack2 {

void uniteCornersAcrossEdges(const QVector<EdgeTwin>& records, const QVector<int>& cornerValues,
                             const QVector<int>& polygonStarts, const QVector<int>& cornerPolygons, QVector<int>& ids,
                             int& count)
{
    // The joins follow from the edge records alone; corners with equal values are not joined just
    // for being equal.
    Q_UNUSED(cornerValues);
    UnionFind corners(cornerPolygons.size());
    for (const EdgeTwin& record : records) {
        // Leaving these edges out is what does the splitting: corners on either side end up with
        // different ids unless a chain of other manifold edges connects them.
        if (record.twinCorner == -1 || !record.manifold)
            continue;
        // Twin edges run in opposite directions, so the start of one meets the end of the other.
        // For triangles 0 1 2 and 2 1 3, the edge at corner 1 has its twin at corner 3: corner 1
        // joins corner 4 (both vertex 1) and corner 2 joins corner 3 (both vertex 2). Corners 0
        // and 5 stay alone, which makes four ids.
        const int k = record.corner;
        const int t = record.twinCorner;
        const int nextT = nextCorner(t, polygonStarts, cornerPolygons);
        const int nextK = nextCorner(k, polygonStarts, cornerPolygons);
        // The two corners may already be in one set, for example when the last edge closes the
        // ring around a vertex.
        if (!corners.same(k, nextT))
            corners.unite(k, nextT);
        if (!corners.same(nextK, t))
            corners.unite(nextK, t);
    }
    corners.setIds(ids, count);
}

// The result has one id per corner and replaces cornerValues. The value array must be carried over
// with remapValues while the old corner values are still at hand.
QVector<int> splitNonManifoldCorners(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                     const QVector<EdgeTwin>& records, int& count)
{
    QVector<int> ids;
    uniteCornersAcrossEdges(records, cornerValues, polygonStarts, cornerPolygons(polygonStarts), ids, count);
    return ids;
}

// Variant for callers without edge records; it builds them first and drops them afterwards.
QVector<int> splitNonManifold(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int& count)
{
    QVector<EdgeTwin> records;
    QVector<EdgeKey> edgeKeys;
    buildEdgeTwins(cornerValues, polygonStarts, records, edgeKeys);
    return splitNonManifoldCorners(cornerValues, polygonStarts, records, count);
}

void removePolygons(const QVector<bool>& mask, QVector<int>& polygonStarts, QVector<int>& polygonSizes,
                    QVector<int>& polygonVertexIndices, QVector<QVector3D>& vertices,
                    QVector<int>& polygonTexCoordIndices, QVector<QVector2D>& texCoords, QVector<int>& polygroupIndices,
                    QVector<int>& materialIndices)
{
    // True in the mask means remove, so the polygons to keep are the false entries.
    const QVector<int> kept = maskToIndices(mask, false);
    QVector<int> newStarts;
    QVector<int> newCorners;
    QVector<QVector3D> newVertices;
    Velm::extractPolygons(polygonVertexIndices, polygonStarts, vertices, kept, newCorners, newStarts, newVertices);
    if (!polygonTexCoordIndices.isEmpty()) {
        QVector<int> texStarts;
        QVector<int> newTexCorners;
        QVector<QVector2D> newTexCoords;
        // texStarts is not needed further: the same polygons are kept from the same starts, so it
        // equals newStarts.
        Velm::extractPolygons(polygonTexCoordIndices, polygonStarts, texCoords, kept, newTexCorners, texStarts,
                              newTexCoords);
        polygonTexCoordIndices = newTexCorners;
        texCoords = newTexCoords;
    }
    // The members of the mesh are replaced only now because both extractions read the old
    // polygonStarts.
    polygonVertexIndices = newCorners;
    vertices = newVertices;
    polygonStarts = newStarts;
    // Deriving the sizes from the new starts keeps the two arrays in agreement, which
    // validateRepairInput demands.
    polygonSizes = polygonSizesFromStarts(polygonStarts);
    polygroupIndices = Velm::selectByMask(polygroupIndices, mask, false);
    materialIndices = Velm::selectByMask(materialIndices, mask, false);
}

} // namespace GeometryStack2

namespace Velm {

namespace {

// Builds the value array that belongs to new corner ids. Corner values 5, 7, 5 with ids 0, 1, 2
// give three values, the first and last both copies of old value 5. ids must be no longer than
// cornerValues and hold only numbers from 0 to count - 1.
template <typename Values>
Values remapValuesOf(const QVector<int>& cornerValues, const Values& values, const QVector<int>& ids, int count)
{
    Values result(count);
    std::vector<char> taken(size_t(count), 0);
    for (int i = 0; i < ids.size(); ++i) {
        const int k = ids[i];
        // The first corner of an id decides its value. After a split the other corners of that id
        // addressed the same value, so skipping them loses nothing.
        if (taken[size_t(k)])
            continue;
        taken[size_t(k)] = 1;
        result[k] = values[cornerValues[i]];
    }
    return result;
}

} // namespace

QVector<QVector3D> remapValues(const QVector<int>& cornerValues, const QVector<QVector3D>& values,
                               const QVector<int>& ids, int count)
{
    return remapValuesOf(cornerValues, values, ids, count);
}

QVector<QVector2D> remapValues(const QVector<int>& cornerValues, const QVector<QVector2D>& values,
                               const QVector<int>& ids, int count)
{
    return remapValuesOf(cornerValues, values, ids, count);
}

} // namespace Velm

namespace {

using namespace GeometryStack2;

// Everything the repair reads must hold together before anything is
// changed: the repair indexes per-corner, per-polygon and per-value arrays
// with each other's contents.
bool validateRepairInput(const QVector<int>& polygonStarts, const QVector<int>& polygonSizes,
                         const QVector<int>& polygonVertexIndices, int vertexCount,
                         const QVector<int>& polygonTexCoordIndices, int texCoordCount,
                         const QVector<int>& polygroupIndices, const QVector<int>& materialIndices, QString& message)
{
    QString detail;
    if (!validateCornerArrays(polygonVertexIndices, polygonStarts, vertexCount, &detail)) {
        message = QStringLiteral("Cannot repair the mesh topology: %1").arg(detail);
        return false;
    }
    // polygonStarts carries a closing entry, so four starts mean three polygons. The check above
    // has to come first, as the count relies on well-formed starts.
    const int polygonCount = polygonStarts.size() - 1;
    if (polygonSizes != polygonSizesFromStarts(polygonStarts)) {
        message = QStringLiteral("Cannot repair the mesh topology: polygon sizes do not match the polygon starts.");
        return false;
    }
    // Texture indices only count when there are texture coordinates to
    // address; without them the texture side is skipped altogether.
    if (texCoordCount > 0 && !polygonTexCoordIndices.isEmpty()) {
        // Texture corners share polygonStarts with the vertex corners, so both arrays must have
        // the same length before the indices themselves are checked.
        if (polygonTexCoordIndices.size() != polygonVertexIndices.size()) {
            message = QStringLiteral("Cannot repair the mesh topology: %1 texture indices for %2 polygon corners.")
                          .arg(polygonTexCoordIndices.size())
                          .arg(polygonVertexIndices.size());
            return false;
        }
        if (!validateCornerArrays(polygonTexCoordIndices, polygonStarts, texCoordCount, &detail)) {
            message = QStringLiteral("Cannot repair the mesh topology: texture %1").arg(detail);
            return false;
        }
    }
    // An empty array means the mesh has no such attribute and is accepted.
    for (const QVector<int>* perPolygon : {&polygroupIndices, &materialIndices}) {
        if (!perPolygon->isEmpty() && perPolygon->size() != polygonCount) {
            message = QStringLiteral("Cannot repair the mesh topology: %1 polygon attributes for %2 polygons.")
                          .arg(perPolygon->size())
                          .arg(polygonCount);
            return false;
        }
    }
    return true;
}

// Drops the values no corner references and renumbers the corners.
template <typename Values>
void dropUnreferenced(Values& values, QVector<int>& cornerValues)
{
    const QVector<bool> orphan = maskFromIndices(values.size(), cornerValues, false, false);
    // orphan is true for values no corner uses; without any, the arrays stay as they are.
    if (countValue(orphan, true) == 0)
        return;
    values = Velm::selectByMask(values, orphan, false);
    // The corners must follow the closed gaps: if value 2 of 0 to 3 is dropped, corners that held
    // 3 now hold 2.
    remapIndices(compactIndexMap(orphan), cornerValues);
}

// Reports the faults of one topology and splits them; true when it split.
template <typename Values>
bool splitTopology(QVector<int>& cornerValues, const QVector<int>& polygonStarts, Values& values,
                   QVector<int>& edgeCorners, QVector<int>& faultyValues)
{
    QVector<EdgeTwin> records;
    QVector<EdgeKey> edgeKeys;
    buildEdgeTwins(cornerValues, polygonStarts, records, edgeKeys);
    // findNonManifold returns true for a topology without faults. Otherwise it has filled the two
    // report lists, in the numbering from before the split.
    if (findNonManifold(cornerValues, polygonStarts, records, edgeKeys, values.size(), edgeCorners, faultyValues))
        return false;
    int count = 0;
    const QVector<int> ids = splitNonManifoldCorners(cornerValues, polygonStarts, records, count);
    // The old corner values tell which value each new id copies, so they may be overwritten only
    // after this step.
    values = Velm::remapValues(cornerValues, values, ids, count);
    cornerValues = ids;
    return true;
}

} // namespace

bool checkAndRepairTopology(QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygonVertexIndices,
                            QVector<QVector3D>& vertices, QVector<int>& polygonTexCoordIndices,
                            QVector<QVector2D>& texCoords, QVector<int>& polygroupIndices,
                            QVector<int>& materialIndices, QVector<bool>& invalidPolygons,
                            QVector<bool>& invalidTexturePolygons, QVector<int>& nonManifoldEdgeCorners,
                            QVector<int>& nonManifoldTextureEdgeCorners, QVector<int>& nonManifoldVertices,
                            QVector<int>& nonManifoldTexCoords, QString* message)
{
    QString error;
    if (!validateRepairInput(polygonStarts, polygonSizes, polygonVertexIndices, vertices.size(), polygonTexCoordIndices,
                             texCoords.size(), polygroupIndices, materialIndices, error)) {
        if (message)
            *message = error;
        return false;
    }

    // Texture indices without texture coordinates, and texture coordinates
    // without indices, both mean "no texture topology".
    if (polygonTexCoordIndices.isEmpty() || texCoords.isEmpty()) {
        // From here on an empty index array alone means no texture, and half-given texture data
        // does not survive the repair.
        polygonTexCoordIndices.clear();
        texCoords.clear();
    }
    const bool hasTexture = !polygonTexCoordIndices.isEmpty();
    const int polygonCount = polygonStarts.size() - 1;

    // The two polygon masks are taken before anything is removed, so they are in the input's
    // numbering and need no translation later.
    invalidPolygons = findPolygonsWithRepeatedVertices(polygonVertexIndices, polygonStarts, vertices.size());
    int removed = countValue(invalidPolygons, true);
    // All false rather than empty, so that it can be combined with the vertex mask even without
    // texture coordinates.
    invalidTexturePolygons = QVector<bool>(polygonCount, false);
    if (hasTexture) {
        invalidTexturePolygons =
            findPolygonsWithRepeatedVertices(polygonTexCoordIndices, polygonStarts, texCoords.size());
        // A polygon faulty on both sides is counted twice, which does no harm because removed is
        // only compared with zero.
        removed += countValue(invalidTexturePolygons, true);
    }

    QVector<int> keptVertices, keptTexCoords, keptCorners;
    if (removed > 0) {
        // A fault on one side removes the polygon from both, since vertex and texture corners must
        // stay paired.
        const QVector<bool> mask = combineMasks(invalidPolygons, invalidTexturePolygons, Velm::logicalOr);
        const QVector<int> kept = maskToIndices(mask, false);
        // These lists must be made before removePolygons overwrites the arrays they are read from.
        // Position i holds the input number of the element that becomes i.
        keptVertices = verticesOfPolygons(polygonVertexIndices, polygonStarts, vertices.size(), kept);
        if (hasTexture)
            keptTexCoords = verticesOfPolygons(polygonTexCoordIndices, polygonStarts, texCoords.size(), kept);
        keptCorners = cornersOfPolygons(polygonStarts, kept);
        removePolygons(mask, polygonStarts, polygonSizes, polygonVertexIndices, vertices, polygonTexCoordIndices,
                       texCoords, polygroupIndices, materialIndices);
    }

    // Clearing waits until validation has passed, so a rejected call leaves the caller's earlier
    // reports alone.
    nonManifoldEdgeCorners.clear();
    nonManifoldVertices.clear();
    nonManifoldTextureEdgeCorners.clear();
    nonManifoldTexCoords.clear();

    // A removal or a split already leaves only referenced values; otherwise
    // unreferenced ones are dropped explicitly.
    if (!splitTopology(polygonVertexIndices, polygonStarts, vertices, nonManifoldEdgeCorners, nonManifoldVertices)
        && removed == 0)
        dropUnreferenced(vertices, polygonVertexIndices);
    if (hasTexture
        && !splitTopology(polygonTexCoordIndices, polygonStarts, texCoords, nonManifoldTextureEdgeCorners,
                          nonManifoldTexCoords)
        && removed == 0)
        dropUnreferenced(texCoords, polygonTexCoordIndices);

    // The split searched the reduced mesh, so its findings are translated back: with corners 3, 4,
    // 5 kept, reported corner 1 becomes 4. When nothing was removed, the reports already use the
    // input's numbering, as they are filled before unreferenced values are dropped.
    if (removed > 0) {
        remapIndices(keptCorners, nonManifoldEdgeCorners);
        remapIndices(keptVertices, nonManifoldVertices);
        if (hasTexture) {
            remapIndices(keptTexCoords, nonManifoldTexCoords);
            remapIndices(keptCorners, nonManifoldTextureEdgeCorners);
        }
    }
    return true;
}
