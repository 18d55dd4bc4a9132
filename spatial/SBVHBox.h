#pragma once
// Axis-aligned box of the closest-point hierarchy. A reset box is empty with
// all bounds 0; extending or uniting an empty box makes it the point or box
// given. Plain value; any thread may use its own copies.

#include <QVector3D>
#include <QVector>

namespace SBVH {

class SBVHBox
{
public:
    SBVHBox() = default;
    SBVHBox(const QVector3D& minPoint, const QVector3D& maxPoint);
    // The box of a triangle.
    SBVHBox(const QVector3D& a, const QVector3D& b, const QVector3D& c);
    // The bounds of the intersection of two boxes; stays marked empty.
    SBVHBox(const SBVHBox& a, const SBVHBox& b);

    void reset();
    void extend(const QVector3D& point);
    void extendAll(const QVector<QVector3D>& points);
    void unite(const SBVHBox& other);
    void uniteAll(const QVector<SBVHBox>& boxes);
    void intersectBounds(const SBVHBox& other);
    // 2 when z is the longest extent, else 1 when y is longer than x, else 0.
    int longestAxis() const;
    bool isFinite() const;

    // Boxes that only touch overlap; the empty flags are not consulted.
    static bool overlaps(const SBVHBox& query, const SBVHBox& node);
    // The part of box inside limits, per axis; a flat box where they only
    // touch, and empty where they do not meet.
    static SBVHBox clipped(const SBVHBox& box, const SBVHBox& limits);
    // An empty (reset) box when the two do not overlap with positive extent.
    static SBVHBox intersected(const SBVHBox& a, const SBVHBox& b);

    bool empty = true;
    float min[3] = {0.0f, 0.0f, 0.0f};
    float max[3] = {0.0f, 0.0f, 0.0f};
};

} // namespace SBVH
