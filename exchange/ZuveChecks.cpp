/*
 * Compares polygon counts and bounding boxes of the two loaded meshes and gathers the findings in
 * one struct, where an empty message means the wrapping can run.
 */
#include "exchange/ZuveChecks.h"

#include <algorithm>

QString zuveNoIntersectionText()
{
    return QStringLiteral("The basemesh and reference have no intersections");
}

QString zuveBaseFinerThanScanText()
{
    return QStringLiteral("The basemesh has higher resolution than the target model. Make sure the order of "
                          "subtools is not mixed up.");
}

ZuveInputCheck checkZuveInputs(const GeometryStack2::GeomStack& base, const GeometryStack2::GeomStack& scan)
{
    ZuveInputCheck check;
    // Equal counts give no warning, and the warning leaves ok untouched.
    check.baseFinerThanScan = base.polygonCount() > scan.polygonCount();
    if (check.baseFinerThanScan)
        check.warnings << zuveBaseFinerThanScanText();
    // Evaluated even for a base without polygons, so noIntersection can be set while the message
    // names the missing polygons.
    check.noIntersection = !boundingBoxesIntersect(base.vertices, scan.vertices);
    // The topology repair drops every polygon that repeats a vertex; a mesh left
    // without any is no box to compare with the scan.
    if (base.polygonCount() == 0)
        check.message = QStringLiteral("The basemesh has no valid polygon");
    else if (check.noIntersection)
        check.message = zuveNoIntersectionText();
    check.ok = check.message.isEmpty();
    return check;
}

bool boundingBoxesIntersect(const QVector<QVector3D>& a, const QVector<QVector3D>& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        const auto less = [axis](const QVector3D& p, const QVector3D& q) { return p[axis] < q[axis]; };
        const auto [aMin, aMax] = std::minmax_element(a.begin(), a.end(), less);
        const auto [bMin, bMax] = std::minmax_element(b.begin(), b.end(), less);
        // With a spanning 0..1 and b spanning 1..2, 2 > 0 holds but 1 > 1 does not, so this one
        // axis settles it.
        if (!((*bMax)[axis] > (*aMin)[axis] && (*aMax)[axis] > (*bMin)[axis]))
            return false;
    }
    return true;
}
