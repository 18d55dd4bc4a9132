#pragma once
// Building blocks of iterative-closest-point alignment over pair tables (one
// entry per source point: the paired target index or -1): nearest-target
// pairing through a KD-tree built over the targets (serial or OpenMP), pair
// filters, compaction into index lists, and a complete rigid ICP loop.
//
// Threads: every function runs on its caller's thread except
// nearestTargetIndicesParallel, which opens one OpenMP region that only reads
// the tree and the arrays. runRigidIcp reports progress through the notify
// functions, callable from any thread. Failure: runRigidIcp answers false
// when an iteration leaves fewer than three pairs; nothing else fails.

#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector3D>
#include <QVector>

namespace KDTree {
class NodeBase;
}

namespace ICPRoutine {

class FindClosestPointsFunctor;

// The progress title of the rigid loop.
extern const char* const kRigidIcpProgressText;

// pairs[i] = the target nearest to sourcePoints[i], unless skipMask[i] is
// true (an empty mask, or entries past its end, skip nothing).
void nearestTargetIndices(const KDTree::NodeBase* tree, const QVector<QVector3D>& sourcePoints,
                          const QVector<QVector3D>& targetPoints, QVector<int>& pairs, const QVector<bool>& skipMask);
QVector<int> nearestTargetIndices(const KDTree::NodeBase* tree, const QVector<QVector3D>& sourcePoints,
                                  const QVector<QVector3D>& targetPoints, const QVector<bool>& skipMask);
void nearestTargetIndicesParallel(const KDTree::NodeBase* tree, const QVector<QVector3D>& sourcePoints,
                                  const QVector<QVector3D>& targetPoints, QVector<int>& pairs,
                                  const QVector<bool>& skipMask);

// Drops pairs whose rotated source normal and target normal have a dot
// product below minCos (equal or NaN survives).
void rejectPairsByNormals(const QVector<QVector3D>& sourceNormals, const QVector<QVector3D>& targetNormals,
                          QQuaternion rotation, double minCos, QVector<int>& pairs);
// The same with source normals mapped by the inverse transpose of transform
// and renormalised.
void rejectPairsByTransformedNormals(const QVector<QVector3D>& sourceNormals, const QVector<QVector3D>& targetNormals,
                                     const QMatrix4x4& transform, double minCos, QVector<int>& pairs);
void rejectPairsOnMaskedTargets(const QVector<bool>& targetMask, QVector<int>& pairs);

// Positions with a pair, ascending; and their targets, in the same order.
QVector<int> validSourceIndices(const QVector<int>& pairs);
QVector<int> validTargetIndices(const QVector<int>& pairs);
int countUnpaired(const QVector<int>& pairs);
// Sum over a's size of |b[i] - a[i]|^2.
double sumSquaredDistances(const QVector<QVector3D>& a, const QVector<QVector3D>& b);

// Alternates finder pairing with the rigid fit of the paired untransformed
// source points until the transformed points move less than threshold (sum
// of squared moves) or maxIterations iterations are counted. rotation and
// translation receive the final transform (the initial one for
// maxIterations < 1); error the last sum (1e10 without an iteration);
// iterations the counted iterations; the live outputs the transform as each
// iteration publishes it. Each pointer may be null. On false (fewer than
// three pairs in an iteration) the outputs hold the last sound transform.
bool runRigidIcp(FindClosestPointsFunctor* finder, QQuaternion initialRotation, QVector3D initialTranslation,
                 const QVector<QVector3D>& sourcePoints, const QVector<QVector3D>& targetPoints, int maxIterations,
                 float threshold, QQuaternion& rotation, QVector3D& translation, double* error, int* iterations,
                 QQuaternion* liveRotation, QVector3D* liveTranslation);

} // namespace ICPRoutine
