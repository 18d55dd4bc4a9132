/*
 * Builds, grows and intersects axis-aligned boxes held as per-axis bounds plus an empty flag.
 * Growing looks at the box's own flag to decide whether its old bounds count. The intersection
 * routines differ in how they treat touching boxes and whether they update the flag, so choose
 * between them with care.
 */
#include "spatial/SBVHBox.h"

#include <algorithm>
#include <cmath>

namespace SBVH {

// The corners are not sorted; minPoint must not exceed maxPoint on any axis.
SBVHBox::SBVHBox(const QVector3D& minPoint, const QVector3D& maxPoint) : empty(false)
{
    for (int i = 0; i < 3; ++i) {
        min[i] = minPoint[i];
        max[i] = maxPoint[i];
    }
}

SBVHBox::SBVHBox(const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    extend(a);
    extend(b);
    extend(c);
}

// Disjoint inputs leave inverted bounds: [0, 1] and [2, 3] give min 2 and max 1.
SBVHBox::SBVHBox(const SBVHBox& a, const SBVHBox& b)
{
    for (int i = 0; i < 3; ++i) {
        min[i] = std::max(a.min[i], b.min[i]);
        max[i] = std::min(a.max[i], b.max[i]);
    }
}

void SBVHBox::reset()
{
    *this = SBVHBox();
}

void SBVHBox::extend(const QVector3D& point)
{
    if (empty) {
        for (int i = 0; i < 3; ++i)
            min[i] = max[i] = point[i];
        empty = false;
    }
    for (int i = 0; i < 3; ++i) {
        if (point[i] < min[i])
            min[i] = point[i];
        if (point[i] > max[i])
            max[i] = point[i];
    }
}

void SBVHBox::extendAll(const QVector<QVector3D>& points)
{
    for (const QVector3D& p : points)
        extend(p);
}

void SBVHBox::unite(const SBVHBox& other)
{
    if (empty) {
        *this = other;
        // The assignment also copies the other box's flag, which the two-box constructor leaves
        // set even when its bounds are meaningful.
        empty = false;
    }
    for (int i = 0; i < 3; ++i) {
        if (other.min[i] < min[i])
            min[i] = other.min[i];
        if (other.max[i] > max[i])
            max[i] = other.max[i];
    }
}

void SBVHBox::uniteAll(const QVector<SBVHBox>& boxes)
{
    for (const SBVHBox& b : boxes)
        unite(b);
}

// Leaves the flag alone and can invert the bounds when the boxes are disjoint.
void SBVHBox::intersectBounds(const SBVHBox& other)
{
    for (int i = 0; i < 3; ++i) {
        min[i] = std::max(min[i], other.min[i]);
        max[i] = std::min(max[i], other.max[i]);
    }
}

int SBVHBox::longestAxis() const
{
    const float ex = max[0] - min[0], ey = max[1] - min[1], ez = max[2] - min[2];
    // Ties go to the lower axis: extents (2, 3, 3) give 1 and a cube gives 0.
    if (ez > ey && ez > ex)
        return 2;
    return ey > ex ? 1 : 0;
}

bool SBVHBox::isFinite() const
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(min[i]) || !std::isfinite(max[i]))
            return false;
    return true;
}

bool SBVHBox::overlaps(const SBVHBox& query, const SBVHBox& node)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::max(query.min[i], node.min[i]) <= std::min(query.max[i], node.max[i])))
            return false;
    return true;
}

SBVHBox SBVHBox::clipped(const SBVHBox& box, const SBVHBox& limits)
{
    SBVHBox result;
    for (int i = 0; i < 3; ++i) {
        result.min[i] = std::max(box.min[i], limits.min[i]);
        result.max[i] = std::min(box.max[i], limits.max[i]);
        // Equality passes, so [0, 1] clipped to [1, 2] keeps the flat slab at 1.
        if (!(result.min[i] <= result.max[i]))
            return SBVHBox();
    }
    result.empty = false;
    return result;
}

SBVHBox SBVHBox::intersected(const SBVHBox& a, const SBVHBox& b)
{
    SBVHBox result;
    for (int i = 0; i < 3; ++i) {
        const float lo = std::max(a.min[i], b.min[i]);
        const float hi = std::min(a.max[i], b.max[i]);
        // Here equality fails: [0, 1] and [1, 2] share no extent, so the result is the reset box,
        // not a half-filled one.
        if (lo >= hi)
            return SBVHBox();
        result.min[i] = lo;
        result.max[i] = hi;
    }
    result.empty = false;
    return result;
}

} // namespace SBVH
