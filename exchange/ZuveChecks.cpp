#include "exchange/ZuveChecks.h"

#include <algorithm>

bool boundingBoxesIntersect(const QVector<QVector3D>& a, const QVector<QVector3D>& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        const auto less = [axis](const QVector3D& p, const QVector3D& q) { return p[axis] < q[axis]; };
        const auto [aMin, aMax] = std::minmax_element(a.begin(), a.end(), less);
        const auto [bMin, bMax] = std::minmax_element(b.begin(), b.end(), less);
        if (!((*bMax)[axis] > (*aMin)[axis] && (*aMax)[axis] > (*bMin)[axis]))
            return false;
    }
    return true;
}
