/*
 * Turns the finished positions of the working mesh into positions for the mesh as read, then has
 * the scene data save them. Vertices with an entry in the repair map are copied directly, while
 * the rest are collected and moved by their nearest working vertex. Saving stores the converted
 * positions in the scene data first and writes the file second.
 */
#include "exchange/ZuveResult.h"

#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"

#include <memory>

QVector<QVector3D> transferByNearestVertex(const QVector<QVector3D>& points, const QVector<QVector3D>& before,
                                           const QVector<QVector3D>& after)
{
    // Lists of different length have no usable displacements, so the points come back unchanged
    // here too.
    if (before.isEmpty() || before.size() != after.size())
        return points;
    const std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(before, 16));
    QVector<QVector3D> moved = points;
    for (QVector3D& p : moved) {
        // The search runs before p is moved, and against the unmoved positions, so earlier moves
        // never influence later points.
        const int nearest = tree->findNearestPointInd(p, before);
        if (nearest >= 0)
            p += after[nearest] - before[nearest];
    }
    return moved;
}

QVector<QVector3D> positionsInFileNumbering(const QVector<QVector3D>& asRead, const QVector<QVector3D>& used,
                                            const QVector<QVector3D>& finish,
                                            const QVector<int>& repairedVertexOfVertex)
{
    if (finish.size() != used.size())
        return asRead;
    // An empty map with differing sizes does not qualify: each vertex then looks up -1 below and
    // moves by its nearest neighbour.
    if (repairedVertexOfVertex.isEmpty() && asRead.size() == used.size())
        return finish;
    QVector<QVector3D> result(asRead.size());
    QVector<QVector3D> unmapped;
    QVector<int> unmappedIndices;
    for (int v = 0; v < asRead.size(); ++v) {
        const int repaired = repairedVertexOfVertex.value(v, -1);
        if (repaired >= 0 && repaired < finish.size()) {
            result[v] = finish[repaired];
        } else {
            unmapped.append(asRead[v]);
            unmappedIndices.append(v);
        }
    }
    // Lost vertices go through in one batch so the tree is built once; moved[i] belongs to vertex
    // unmappedIndices[i].
    const QVector<QVector3D> moved = transferByNearestVertex(unmapped, used, finish);
    for (int i = 0; i < unmappedIndices.size(); ++i)
        result[unmappedIndices[i]] = moved[i];
    return result;
}

ZuveSaveResult saveZuveResult(VelmPlugin::PluginSharedDataZBrush& data, const QString& path)
{
    ZuveSaveResult result;
    const GeometryStack2::GeomStackTriangulated* asRead = data.resultGeometry();
    const GeometryStack2::GeomStackTriangulated* used = data.geometry(0);
    if (!asRead || !used) {
        result.message = QStringLiteral("Cannot save result GoZ-file:\n%1").arg(path);
        return result;
    }
    // Must come before saveResult(), which is given only the path.
    data.setOriginalVertices(positionsInFileNumbering(asRead->vertices, used->vertices, data.finishVertices(),
                                                      data.repairedVertexOfVertex()));
    result.ok = data.saveResult(path);
    if (!result.ok)
        result.message = QStringLiteral("Cannot save result GoZ-file:\n%1").arg(path);
    return result;
}
