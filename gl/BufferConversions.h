#pragma once
// Array conversions for GL buffers. Pure functions, any thread.
#include <QVector3D>
#include <QVector>

namespace Velm {

// Each value converted to float.
QVector<float> toFloatVector(const QVector<int>& values);

// a0, b0, a1, b1, ...: 2 * size(a) entries; b supplies at least size(a)
// entries (shorter b is refused: the result is empty).
QVector<QVector3D> interleaveVectors(const QVector<QVector3D>& a, const QVector<QVector3D>& b);

} // namespace Velm
