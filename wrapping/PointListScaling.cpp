/*
 * Multiplies point lists by a factor and finds the factor for a wanted size, using the overload
 * that takes a matrix with an identity matrix.
 */
#include "wrapping/PointListScaling.h"

#include "wrapping/WrappingFrame.h"

#include <QMatrix4x4>

namespace Wrapping {

QVector<QVector3D> scaledPoints(const QVector<QVector3D>& points, float factor)
{
    QVector<QVector3D> scaled;
    scaled.reserve(points.size());
    for (const QVector3D& p : points)
        scaled.append(p * factor);
    return scaled;
}

float normalizingScale(const QVector<QVector3D>& points, float size)
{
    return normalizingScale(points, QMatrix4x4(), size);
}

} // namespace Wrapping
