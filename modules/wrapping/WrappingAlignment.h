#pragma once
// The alignment of the base mesh onto the scan that the wrapping page's
// "Rigid Alignment" and "Match Scale" buttons ask for, fitted from the
// corresponding points by Horn's method: with both set a point p maps to
// t + q(s p); with rigid alone to t + q(p); with scale alone to s p (the fitted
// rotation and translation are dropped).
//
// Free function without state, callable from any thread. Failure: a fit that
// is not determined by the points (coincident or collinear points, non-finite
// input) or that gives a scale that is not a positive finite number is
// refused: ok false, a message for the user, and the identity.

#include <QMatrix4x4>
#include <QString>
#include <QVector3D>
#include <QVector>

namespace Wrapping {

struct AlignmentFit
{
    bool ok = true;
    QString error;
    QMatrix4x4 transform; // identity unless a fit was made
};

// Nothing to fit (neither flag, lists of unequal length, fewer than three
// pairs) gives the identity with ok set.
AlignmentFit fitAlignment(const QVector<QVector3D>& basePoints, const QVector<QVector3D>& scanPoints, bool rigid,
                          bool matchScale);

} // namespace Wrapping
