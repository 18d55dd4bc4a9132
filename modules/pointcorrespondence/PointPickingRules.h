#pragma once
// The geometric rules of point picking on the point-correspondence page, over
// plain data so that they hold the same in every view:
// - a point is under the cursor when its window position lies within the
//   pick threshold of the cursor (pointUnderCursor of gl/SurfacePicking.h,
//   which every picking view shares);
// - an existing point counts as the twin of a position when it is the first
//   point in list order strictly closer than the twin radius.
//
// Threads: any. No failure modes: "none" is -1.

#include <QVector3D>
#include <QVector>

namespace Velm {

// The pick radius in pixels before UI scaling.
constexpr float kPointPickRadius = 4.0f;

// Squared radius truncated to whole pixels, then scaled by the UI factor and
// truncated again: 16 at factor 1, 24 at 1.5.
int pickThreshold(float pickRadius);

int findPointNear(const QVector<QVector3D>& positions, const QVector3D& target, float radius);

// The twin radius of a mesh: its bounding box diagonal / 500.
float twinRadiusOf(const QVector<QVector3D>& vertices);

} // namespace Velm
