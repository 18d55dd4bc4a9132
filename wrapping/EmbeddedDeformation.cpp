/*
 * Applies the graph's node transforms to mesh vertices in single precision and converts between
 * those transform lists and the flat double array the solver works on. A typical round unpacks the
 * variables into translations and rotations, then blends them over each vertex's influence row or
 * adds the translations to the nodes alone. Nothing is stored between calls, so the lists passed
 * together must describe the same nodes in the same order.
 */
#include "wrapping/EmbeddedDeformation.h"

namespace EmbeddedDeformation {

QVector<QVector3D> deformVertices(const Velm::VCompressedRows<int>& vertexNodes,
                                  const Velm::VCompressedRows<float>& vertexWeights,
                                  const QVector<QVector3D>& nodePositions, const QVector<QVector3D>& translations,
                                  const QVector<QVector3D>& rotations, const QVector<QVector3D>& restVertices)
{
    const int vertexCount = restVertices.size();
    QVector<QVector3D> result(vertexCount);
    QVector3D* out = result.data();
    const QVector3D* rest = restVertices.constData();
    const QVector3D* g = nodePositions.constData();
    const QVector3D* t = translations.constData();
    const QVector3D* r = rotations.constData();
    // Each vertex is independent; this runs after every solver iteration.
#pragma omp parallel for schedule(static) if (vertexCount > 4096)
    for (int i = 0; i < vertexCount; ++i) {
        const QVector3D p = rest[i];
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        const int begin = vertexNodes.offsets[i];
        // Offsets come from the node table alone, so the weight table has to share its row
        // structure; offsets also needs one entry more than there are vertices.
        const int end = vertexNodes.offsets[i + 1];
        if (begin == end) {
            // No node can move this vertex; collapsing it to the origin would
            // tear the mesh apart.
            out[i] = p;
            continue;
        }
        for (int j = begin; j < end; ++j) {
            const int n = vertexNodes.items[j];
            const float w = vertexWeights.items[j];
            const QVector3D rn = r[n];
            const float s = QVector3D::dotProduct(rn, rn);
            // For any finite r, wq and v form a unit quaternion, since (1 - s)^2 + 4s = (1 + s)^2,
            // so neither trigonometry nor normalising is needed. With r = (0, 0, 1), s is 1, wq is
            // 0 and v is (0, 0, 1): a half turn about z.
            const float wq = (1.0f - s) / (1.0f + s);
            const QVector3D v = rn * (2.0f / (1.0f + s));
            const QVector3D d = p - g[n];
            const QVector3D u = 2.0f * QVector3D::crossProduct(v, d);
            // d + wq * u + v x u rotates d by that quaternion without building a matrix.
            const QVector3D moved = d + wq * u + QVector3D::crossProduct(v, u) + g[n] + t[n];
            sx += w * moved.x();
            sy += w * moved.y();
            sz += w * moved.z();
        }
        // The sum is not divided by the total weight, so a row must sum to 1; with weights summing
        // to 0.5 and identity transforms the vertex would land at half its coordinates.
        out[i] = QVector3D(sx, sy, sz);
    }
    return result;
}

// A node sits at its own rotation centre, so its rotation drops out and only the translation moves
// it.
QVector<QVector3D> deformedNodePositions(const QVector<QVector3D>& translations,
                                         const QVector<QVector3D>& nodePositions)
{
    QVector<QVector3D> result(nodePositions.size());
    for (int n = 0; n < nodePositions.size(); ++n)
        result[n] = nodePositions[n] + translations[n];
    return result;
}

void variablesToNodeTransforms(const double* variables, int count, QVector<QVector3D>& translations,
                               QVector<QVector3D>& rotations)
{
    const int nodeCount = count / 6;
    translations.resize(nodeCount);
    rotations.resize(nodeCount);
    for (int n = 0; n < nodeCount; ++n) {
        const double* v = variables + 6 * n;
        translations[n] = QVector3D(float(v[0]), float(v[1]), float(v[2]));
        rotations[n] = QVector3D(float(v[3]), float(v[4]), float(v[5]));
    }
}

void variablesToNodeTransforms(const QVector<double>& variables, QVector<QVector3D>& translations,
                               QVector<QVector3D>& rotations)
{
    variablesToNodeTransforms(variables.constData(), variables.size(), translations, rotations);
}

void nodeTransformsToVariables(const QVector<QVector3D>& translations, const QVector<QVector3D>& rotations,
                               QVector<double>& variables)
{
    const int nodeCount = translations.size();
    Q_ASSERT(rotations.size() >= nodeCount);
    variables.resize(6 * nodeCount);
    for (int n = 0; n < nodeCount; ++n) {
        double* v = variables.data() + 6 * n;
        for (int c = 0; c < 3; ++c) {
            // Widening float to double is exact, so unpacking these variables again returns the
            // same floats.
            v[c] = double(translations[n][c]);
            v[3 + c] = double(rotations[n][c]);
        }
    }
}

} // namespace EmbeddedDeformation
