/*
 * Turns point pairs into one matrix: it estimates a rigid or similarity transform, rejects an
 * undetermined or non-finite result, and then composes only the parts that were asked for.
 */
#include "modules/wrapping/WrappingAlignment.h"

#include "spatial/RigidFit.h"

#include <QCoreApplication>
#include <QQuaternion>

#include <cmath>

namespace Wrapping {

namespace {

bool isFinite(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

bool isFinite(const QQuaternion& q)
{
    return std::isfinite(q.scalar()) && isFinite(q.vector());
}

AlignmentFit refused()
{
    AlignmentFit fit;
    fit.ok = false;
    fit.error = QCoreApplication::translate(
        "PluginWrappingController",
        "The points cannot align the basemesh: at least 3 corresponding points that do not lie on one line are "
        "required.");
    return fit;
}

} // namespace

AlignmentFit fitAlignment(const QVector<QVector3D>& basePoints, const QVector<QVector3D>& scanPoints, bool rigid,
                          bool matchScale)
{
    AlignmentFit fit;
    if ((!rigid && !matchScale) || basePoints.size() != scanPoints.size() || basePoints.size() < 3)
        return fit;

    QQuaternion rotation;
    QVector3D translation;
    float scale = 1.0f;
    bool unique = false;
    if (matchScale)
        estimateSimilarityTransform(basePoints, scanPoints, rotation, translation, scale, &unique);
    else
        estimateRigidTransform(basePoints, scanPoints, rotation, translation, &unique);
    // In the rigid case the scale is still its initial 1, so the scale tests pass and only the
    // other conditions decide.
    if (!unique || !isFinite(rotation) || !isFinite(translation) || !std::isfinite(scale) || !(scale > 0.0f))
        return refused();

    if (rigid) {
        // QMatrix4x4 multiplies from the right, so the call made last acts first on a point. With
        // scale 2, no rotation and translation (1, 0, 0), the point (1, 1, 1) becomes (2, 2, 2)
        // and then (3, 2, 2).
        fit.transform.translate(translation);
        fit.transform.rotate(rotation);
    }
    if (matchScale)
        fit.transform.scale(scale);
    return fit;
}

} // namespace Wrapping
