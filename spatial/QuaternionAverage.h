#pragma once
// Weighted mean of rotations: the dominant eigenvector of the weighted sum of
// the quaternions' outer products, so that q and -q count alike.
//
// Free functions, any thread. averageQuaternions reports through ok (may be
// null): false for two opposite-by-180-degree rotations of equal weight (no
// mean exists; the first is returned) and for no weight at all (identity).

#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector4D>
#include <QVector>

// Element (r, c) = a[r] * b[c].
QMatrix4x4 outerProduct4(QVector4D a, QVector4D b);
QQuaternion averageQuaternions(const QVector<QQuaternion>& quaternions, const QVector<float>& weights, bool* ok);
