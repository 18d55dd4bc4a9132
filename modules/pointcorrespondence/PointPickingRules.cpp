#include "modules/pointcorrespondence/PointPickingRules.h"

#include "bounds/VBoundingBox.h"
#include "services/uiscale/UiScale.h"

#include <cmath>
#include <limits>

namespace Velm {

int pickThreshold(float pickRadius)
{
    return dpiScale(int(pickRadius * pickRadius));
}

int pointUnderCursor(const QVector<QVector3D>& windowPoints, const QPoint& cursor, int threshold)
{
    int best = -1;
    float bestDepth = std::numeric_limits<float>::infinity();
    for (int i = 0; i < windowPoints.size(); ++i) {
        const QVector3D& p = windowPoints[i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        // In double: a point far off screen must not overflow the square.
        const double dx = std::trunc(double(p.x())) - cursor.x();
        const double dy = std::trunc(double(p.y())) - cursor.y();
        if (dx * dx + dy * dy > threshold)
            continue;
        if (best < 0 || p.z() <= bestDepth) {
            best = i;
            bestDepth = p.z();
        }
    }
    return best;
}

int findPointNear(const QVector<QVector3D>& positions, const QVector3D& target, float radius)
{
    for (int i = 0; i < positions.size(); ++i) {
        if ((positions[i] - target).length() < radius)
            return i;
    }
    return -1;
}

float twinRadiusOf(const QVector<QVector3D>& vertices)
{
    return VBoundingBox(vertices).size().length() / 500.0f;
}

} // namespace Velm
