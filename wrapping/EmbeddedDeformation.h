// The embedded deformation model: every node of a deformation-graph level
// carries a rigid transform (translation t, modified Rodrigues rotation
// parameters r) applied about its rest position g, and every vertex follows
// the influence-weighted sum of its nodes' transforms:
//     T_n(p) = R(r_n)(p - g_n) + g_n + t_n,   D(p) = sum_j w_j T_{n_j}(p).
// Optimisation variables are six doubles per node, node n at 6n .. 6n + 5 in
// the order tx, ty, tz, rx, ry, rz; the lists of transforms are single precision.
//
// Free functions over plain arrays; they allocate only their results, keep
// nothing between calls and may run on any thread. Influence tables must have
// the same row structure and node indices within the node lists; nothing is
// range-checked in release builds. A vertex with an empty influence row has no
// node to follow and keeps its rest position.
#pragma once

#include "mesh/VCompressedRows.h"
#include "optimization/FixedVector.h"

#include <QVector3D>
#include <QVector>

namespace EmbeddedDeformation {

// D(p) of every rest vertex, single precision, one pass over the influence rows.
QVector<QVector3D> deformVertices(const Velm::VCompressedRows<int>& vertexNodes,
                                  const Velm::VCompressedRows<float>& vertexWeights,
                                  const QVector<QVector3D>& nodePositions, const QVector<QVector3D>& translations,
                                  const QVector<QVector3D>& rotations, const QVector<QVector3D>& restVertices);

// g_n + t_n of every node: the node positions shown while the fit runs.
QVector<QVector3D> deformedNodePositions(const QVector<QVector3D>& translations,
                                         const QVector<QVector3D>& nodePositions);

// count / 6 nodes (a remainder is ignored), narrowed to single precision.
void variablesToNodeTransforms(const double* variables, int count, QVector<QVector3D>& translations,
                               QVector<QVector3D>& rotations);
void variablesToNodeTransforms(const QVector<double>& variables, QVector<QVector3D>& translations,
                               QVector<QVector3D>& rotations);

// Six doubles per translation; rotations must be at least as long.
void nodeTransformsToVariables(const QVector<QVector3D>& translations, const QVector<QVector3D>& rotations,
                               QVector<double>& variables);

// D(p) in the scalar type of the energy terms. nodeData holds k records
// (w, g.x, g.y, g.z); variables holds the k nodes' six values in the same order.
// Data values are lifted to T where they meet variables.
template <typename D, typename T>
FixedVector::FixedVector<T, 3> deformPoint(int k, const D* nodeData, const T* variables,
                                           const FixedVector::FixedVector<T, 3>& point)
{
    FixedVector::FixedVector<T, 3> sum;
    for (int j = 0; j < k; ++j) {
        const D* record = nodeData + 4 * j;
        const T* v = variables + 6 * j;
        const FixedVector::FixedVector<T, 3> g{T(record[1]), T(record[2]), T(record[3])};
        const FixedVector::FixedVector<T, 3> t{v[0], v[1], v[2]};
        const FixedVector::FixedVector<T, 4> q = FixedVector::rotationVectorToQuaternion(v[3], v[4], v[5]);
        const FixedVector::FixedVector<T, 3> moved = (FixedVector::rotate(q, point - g) + g) + t;
        const T w(record[0]);
        for (int c = 0; c < 3; ++c)
            sum[c] = sum[c] + moved[c] * w;
    }
    return sum;
}

} // namespace EmbeddedDeformation
