#pragma once
// Closed-form least-squares alignment of corresponding point lists by Horn's
// quaternion method: the rotation R, translation t and optional uniform scale
// s with target ~ s R(source) + t. The rotation is the eigenvector of the
// largest eigenvalue of Horn's symmetric 4x4 matrix, solved in double
// precision by LAPACK.
//
// Contract: free functions without state, callable from any thread. Lists are
// read up to the source list's size; target and weight lists must be at least
// that long. Failure is reported by the `unique` flag (may be null): it is
// false whenever the best rotation is not determined (no pairs, coincident
// points, points on one line, zero total weight, non-finite input). The
// outputs then stay finite wherever the input is: identity rotation, the
// translation between the centroids, scale 1 when the source has no spread.
// 3x3 matrices travel in the upper-left block of a QMatrix4x4 whose other
// elements are 0.

#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector3D>
#include <QVector4D>
#include <QVector>

// Zero for an empty list.
QVector3D centroid(const QVector<QVector3D>& points);
// Zero when the weights do not sum to a positive finite number.
QVector3D weightedCentroid(const QVector<QVector3D>& points, const QVector<float>& weights);

QMatrix4x4 crossCovariance(const QVector<QVector3D>& source, const QVector<QVector3D>& target);
QMatrix4x4 centredCrossCovariance(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                  QVector3D sourceCentre, QVector3D targetCentre);
QMatrix4x4 weightedCentredCrossCovariance(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                          const QVector<float>& weights, QVector3D sourceCentre,
                                          QVector3D targetCentre);
QMatrix4x4 hornMatrix(const QMatrix4x4& crossCovariance);

// Column k of eigenvectors is the unit eigenvector of eigenvalue k; the
// eigenvalues ascend. Returns LAPACK's status (0 = success).
int symmetricEigen4(const QMatrix4x4& symmetricMatrix, QMatrix4x4& eigenvectors, QVector4D& eigenvalues);

// The unit quaternion (scalar first) of the largest eigenvalue of N, with the
// solver's sign: q and -q are the same rotation.
QQuaternion quaternionFromHornMatrix(const QMatrix4x4& N, bool* unique);

QQuaternion estimateRotation(const QVector<QVector3D>& source, const QVector<QVector3D>& target);
QQuaternion estimateCentredRotation(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                    QVector3D sourceCentre, QVector3D targetCentre, bool* unique);
QVector3D fitTranslation(QQuaternion rotation, QVector3D sourceCentre, QVector3D targetCentre, float scale);

// sqrt(sum |q|^2 / sum |p|^2); 1 when the source has no spread.
float scaleRatio(const QVector<QVector3D>& source, const QVector<QVector3D>& target);
float centredScaleRatio(const QVector<QVector3D>& source, const QVector<QVector3D>& target, QVector3D sourceCentre,
                        QVector3D targetCentre);

void estimateRigidTransform(const QVector<QVector3D>& source, const QVector<QVector3D>& target, QQuaternion& rotation,
                            QVector3D& translation, bool* unique);
void estimateSimilarityTransform(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                 QQuaternion& rotation, QVector3D& translation, float& scale, bool* unique);
void estimateWeightedRigidTransform(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                    const QVector<float>& weights, QQuaternion& rotation, QVector3D& translation,
                                    bool* unique);

QVector<QVector3D> centredPoints(const QVector<QVector3D>& points, QVector3D centre);
QVector<QVector3D> similarityTransformedPoints(const QVector<QVector3D>& points, QQuaternion rotation,
                                               QVector3D translation, float scale);
