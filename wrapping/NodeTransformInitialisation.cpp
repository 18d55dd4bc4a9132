/*
 * Gives each node a starting translation and rotation by fitting a rigid motion to the vertices it
 * influences. invertInfluences turns rows of nodes per vertex into the rows of vertices per node
 * that the fits read. Rotations are stored as three parameters and pass through quaternions for
 * fitting and averaging. The last two functions blend the values of one vertex's nodes.
 */
#include "wrapping/NodeTransformInitialisation.h"

#include "services/threads/CancelToken.h"
#include "spatial/QuaternionAverage.h"
#include "spatial/RigidFit.h"

#include <QQuaternion>

namespace Wrapping {

NodeInfluences invertInfluences(const Velm::VCompressedRows<int>& vertexNodes,
                                const Velm::VCompressedRows<float>& vertexWeights, int nodeCount)
{
    QVector<int> counts(nodeCount, 0);
    for (int node : vertexNodes.items)
        ++counts[node];
    const int total = int(vertexNodes.items.size());
    NodeInfluences result{Velm::VCompressedRows<int>(counts, total), Velm::VCompressedRows<float>(counts, total)};
    // One write position per node, starting at its row; the last offset only marks the end. If
    // vertex 0 lists nodes 1, 0 and vertex 1 lists node 1, the counts are 1 and 2, node 0 gets
    // vertex 0, and node 1 gets vertices 0, 1.
    std::vector<int> cursor(result.vertices.offsets.begin(), result.vertices.offsets.end() - 1);
    // Walking the vertices in order leaves every node's row ascending.
    for (int v = 0; v < vertexNodes.rowCount(); ++v) {
        for (int j = vertexNodes.offsets[v]; j < vertexNodes.offsets[v + 1]; ++j) {
            const int slot = cursor[vertexNodes.items[j]]++;
            result.vertices.items[slot] = v;
            result.weights.items[slot] = vertexWeights.items[j];
        }
    }
    return result;
}

namespace {

// Modified Rodrigues parameters of a unit quaternion, taking the sign with the
// non-negative scalar part (q and -q are one rotation).
QVector3D rotationParameters(QQuaternion q)
{
    // With the scalar not negative the divisor is at least 1 and the result no longer than 1. A
    // quarter turn about z has scalar and z 0.707, giving 0.707 / 1.707 = 0.414.
    if (q.scalar() < 0.0f)
        q = -q;
    return q.vector() / (1.0f + q.scalar());
}

// Inverse of rotationParameters; the zero vector gives the identity.
QQuaternion quaternionOf(const QVector3D& r)
{
    const float s = QVector3D::dotProduct(r, r);
    return QQuaternion((1.0f - s) / (1.0f + s), r * (2.0f / (1.0f + s)));
}

} // namespace

void rigidFitToNodeTransform(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                             const QVector<float>& weights, const QVector3D& nodePosition, QVector3D& translation,
                             QVector3D& rotation)
{
    QQuaternion q;
    QVector3D shift;
    estimateWeightedRigidTransform(source, target, weights, q, shift, nullptr);
    rotation = rotationParameters(q);
    // The translation is how far the fitted motion moves the node itself. A quarter turn about z
    // without shift takes a node at (1, 0, 0) to (0, 1, 0), so the translation is (-1, 1, 0).
    translation = q.rotatedVector(nodePosition) + shift - nodePosition;
}

bool initNodeTransformsFromRigidFits(const QVector<QVector3D>& restVertices, const QVector<QVector3D>& currentVertices,
                                     const NodeInfluences& influences, const QVector<QVector3D>& nodePositions,
                                     QVector<QVector3D>& translations, QVector<QVector3D>& rotations,
                                     const Velm::CancelToken& cancel)
{
    const int nodeCount = nodePositions.size();
    translations = QVector<QVector3D>(nodeCount);
    rotations = QVector<QVector3D>(nodeCount);
    // Taken before the threads start, since data() may detach the vector; each iteration then
    // writes only its own entry.
    QVector3D* t = translations.data();
    QVector3D* r = rotations.data();
    int cut = 0;
#pragma omp parallel for schedule(dynamic, 16) reduction(|| : cut)
    for (int n = 0; n < nodeCount; ++n) {
        // Read per node: beside a fit the check costs nothing.
        if (cut || cancel.isCancelled()) {
            // The parallel loop cannot be left early, so this thread skips its remaining nodes,
            // which keep zero transforms, and the reduction joins the threads' flags.
            cut = 1;
            continue;
        }
        QVector<QVector3D> source, target;
        QVector<float> weights;
        const int begin = influences.vertices.offsets[n];
        const int end = influences.vertices.offsets[n + 1];
        source.reserve(end - begin);
        target.reserve(end - begin);
        weights.reserve(end - begin);
        for (int j = begin; j < end; ++j) {
            const float w = influences.weights.items[j];
            if (w < 1e-7f)
                continue;
            const int v = influences.vertices.items[j];
            source.append(restVertices[v]);
            target.append(currentVertices[v]);
            weights.append(w);
        }
        rigidFitToNodeTransform(source, target, weights, nodePositions[n], t[n], r[n]);
    }
    return !cut;
}

QVector3D blendedVertexRotation(const Velm::VCompressedRows<int>& vertexNodes,
                                const Velm::VCompressedRows<float>& vertexWeights, const QVector<QVector3D>& rotations,
                                int vertex, bool* ok)
{
    QVector<QQuaternion> quaternions;
    QVector<float> weights;
    for (int j = vertexNodes.offsets[vertex]; j < vertexNodes.offsets[vertex + 1]; ++j) {
        quaternions.append(quaternionOf(rotations[vertexNodes.items[j]]));
        weights.append(vertexWeights.items[j]);
    }
    bool averaged = false;
    const QQuaternion mean = averageQuaternions(quaternions, weights, &averaged);
    if (ok)
        *ok = averaged;
    // Without an average the first listed node's rotation is returned, or the zero rotation for a
    // vertex with no nodes.
    if (!averaged)
        return quaternions.isEmpty() ? QVector3D() : rotations[vertexNodes.items[vertexNodes.offsets[vertex]]];
    return rotationParameters(mean);
}

QVector3D influenceWeightedNodeCentre(const Velm::VCompressedRows<int>& vertexNodes,
                                      const Velm::VCompressedRows<float>& vertexWeights,
                                      const QVector<QVector3D>& nodePositions, int vertex)
{
    double weightSum = 0.0;
    QVector3D sum;
    for (int j = vertexNodes.offsets[vertex]; j < vertexNodes.offsets[vertex + 1]; ++j) {
        sum += vertexWeights.items[j] * nodePositions[vertexNodes.items[j]];
        weightSum += vertexWeights.items[j];
    }
    // Weights need not add up to 1: 0.2 and 0.6 at x = 0 and 4 give 2.4 / 0.8 = 3. Their sum must
    // not be zero.
    return sum / float(weightSum);
}

} // namespace Wrapping
