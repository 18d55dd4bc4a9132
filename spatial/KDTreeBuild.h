#pragma once
// Building point KD-trees. Each node splits its points at the middle of
// their widest extent (ties to x, then y, then z); points on the plane go
// above. A node whose lower side would be empty (coincident points, or a
// spread too small to split in float) becomes a leaf whatever its size.
//
// The result is owned by the caller. Coordinates must be finite: a node whose
// points carry NaN coordinates has no widest axis and stays a leaf. Indices
// are not range-checked against the array.

#include "services/threads/CancelToken.h"

#include <QList>
#include <QVector3D>
#include <QVector>

namespace KDTree {

class NodeBase;

// cancel: once it reads true no further range of many points is
// split; the tree then answers exactly as ever, only more slowly, so a run
// that is being cancelled need not wait for a full build.
NodeBase* buildTree(const QVector<QVector3D>& points, int maxLeafSize,
                    const Velm::CancelToken& cancel = Velm::CancelToken());
NodeBase* buildNode(const QList<int>& indices, const QVector<QVector3D>& points, int maxLeafSize);

QList<int> indexList(int n);
void boundingBox(const QList<int>& indices, const QVector<QVector3D>& points, QVector3D& min, QVector3D& max);
// Below when split > points[index][axis], above otherwise; input order kept.
void partitionIndices(const QList<int>& indices, const QVector<QVector3D>& points, int axis, float split,
                      QList<int>& below, QList<int>& above);
// 0, 1 or 2 (ties to the lower axis); -1 only for NaN extents.
int widestAxis(const float extent[3]);

// Helpers shared by the builders.
void extendBox(const QVector3D& p, QVector3D& min, QVector3D& max);
// The middle of the widest extent of the box; false when there is no widest
// axis (NaN bounds).
bool chooseSplit(const QVector3D& min, const QVector3D& max, int& axis, float& split);

} // namespace KDTree
