#pragma once
// Small operations on point lists beside the wrapping frame (WrappingFrame.h).
// Free functions, any thread. Nothing in the application's flows calls them.

#include <QVector3D>
#include <QVector>

namespace Wrapping {

// A new list with every coordinate multiplied by factor.
QVector<QVector3D> scaledPoints(const QVector<QVector3D>& points, float factor);

// size divided by the longest side (ties to the lower axis) of the points'
// bounding box; infinite for points of zero extent.
float normalizingScale(const QVector<QVector3D>& points, float size);

} // namespace Wrapping
