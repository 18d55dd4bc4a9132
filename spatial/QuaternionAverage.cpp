/*
 * Averages rotations by summing weighted outer products and taking the eigenvector that
 * symmetricEigen4 puts in the last column; the weight list must be as long as the quaternion list.
 */
#include "spatial/QuaternionAverage.h"

#include "spatial/RigidFit.h"

#include <cmath>

QMatrix4x4 outerProduct4(QVector4D a, QVector4D b)
{
    QMatrix4x4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = a[r] * b[c];
    return m;
}

QQuaternion averageQuaternions(const QVector<QQuaternion>& quaternions, const QVector<float>& weights, bool* ok)
{
    if (quaternions.size() == 2 && ok) {
        // Identity (0, 0, 0, 1) and a half turn about x (1, 0, 0, 0) have dot product 0; with
        // equal weights the two largest eigenvalues tie.
        const float dot = QVector4D::dotProduct(quaternions[0].toVector4D(), quaternions[1].toVector4D());
        if (std::fabs(dot) < 1e-4f && std::fabs(weights[0] - weights[1]) < 1e-6f) {
            *ok = false;
            return quaternions[0];
        }
    }
    QMatrix4x4 sum;
    // QMatrix4x4 starts as the identity, which would hide a zero total weight from the check
    // below.
    sum.fill(0.0f);
    for (int i = 0; i < quaternions.size(); ++i) {
        const QVector4D v = quaternions[i].toVector4D(); // (x, y, z, w)
        sum += weights[i] * outerProduct4(v, v);
    }
    QMatrix4x4 vectors;
    QVector4D values;
    const bool solved = symmetricEigen4(sum, vectors, values) == 0;
    const bool weighted =
        std::fabs(values[0]) + std::fabs(values[1]) + std::fabs(values[2]) + std::fabs(values[3]) > 0.0f;
    if (!solved || !weighted) {
        if (ok)
            *ok = false;
        return QQuaternion();
    }
    if (ok)
        *ok = true;
    // Row 3 holds the scalar because toVector4D() puts w last.
    return QQuaternion(vectors(3, 3), vectors(0, 3), vectors(1, 3), vectors(2, 3));
}
