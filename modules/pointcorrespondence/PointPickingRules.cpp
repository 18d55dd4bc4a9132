/*
 * Turns a pick radius into a pixel threshold, searches a position list in order for a near point,
 * and sizes that search from the mesh's bounding box.
 */
#include "modules/pointcorrespondence/PointPickingRules.h"

#include "bounds/VBoundingBox.h"
#include "services/uiscale/UiScale.h"

namespace Velm {

int pickThreshold(float pickRadius)
{
    return dpiScale(int(pickRadius * pickRadius));
}

int findPointNear(const QVector<QVector3D>& positions, const QVector3D& target, float radius)
{
    for (int i = 0; i < positions.size(); ++i) {
        // The comparison is strict, so a radius of 0 matches nothing, not even an identical
        // position.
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
