/*
 * Computes and stores axis-aligned boxes as a minimum corner plus an extent, so the maximum corner
 * has to be rebuilt as origin + size wherever it is needed. The face table holds indices into the
 * list that corners() returns, so the two orders must change together. The stream operators write
 * and read origin before size.
 */
#include "wrapping/OriginSizeBox.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace Wrapping {

// Each face walks its four corners around the edge, counter-clockwise seen from outside when sizes
// are positive: face 0 goes along +x, then +z, and x cross z points to -y, out of the box.
const QVector<QList<int>> boundingBoxFaceCorners = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 7, 1},
                                                    {2, 6, 5, 3}, {1, 7, 6, 2}, {0, 3, 5, 4}};

OriginSizeBox OriginSizeBox::fromPoints(const QVector<QVector3D>& points)
{
    OriginSizeBox box;
    if (points.isEmpty())
        return box;
    // Starting from a real point needs a non-empty list, hence the return above. Points (1, 5, 0)
    // and (3, 2, 0) give origin (1, 2, 0) and size (2, 3, 0).
    QVector3D low = points.first();
    QVector3D high = points.first();
    for (const QVector3D& p : points) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    box.origin = low;
    box.size = high - low;
    return box;
}

OriginSizeBox OriginSizeBox::united(const QVector<OriginSizeBox>& boxes)
{
    // Inverted extremes, so the first box replaces them on every axis. A zero box, as fromPoints
    // gives for no points, still counts as the point (0, 0, 0) and stretches the union to it.
    QVector3D low(FLT_MAX, FLT_MAX, FLT_MAX);
    QVector3D high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const OriginSizeBox& b : boxes) {
        const QVector3D end = b.origin + b.size;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], b.origin[a]);
            high[a] = std::max(high[a], end[a]);
        }
    }
    OriginSizeBox box;
    box.origin = low;
    box.size = high - low;
    return box;
}

QVector3D OriginSizeBox::center() const
{
    return origin + 0.5f * size;
}

int OriginSizeBox::longestAxis() const
{
    const float x = size.x(), y = size.y(), z = size.z();
    // The strict comparisons settle ties: for size (2, 3, 3) z does not exceed y, so the next test
    // returns 1.
    if (z > y && z > std::max(x, -1.0f))
        return 2;
    if (y > std::max(x, -1.0f))
        return 1;
    if (x > -1.0f)
        return 0;
    return -1;
}

void OriginSizeBox::scale(double factor)
{
    const float f = float(factor);
    origin *= f;
    size *= f;
}

QVector<QVector3D> OriginSizeBox::corners() const
{
    const float x = size.x(), y = size.y(), z = size.z();
    return {origin,
            origin + QVector3D(x, 0, 0),
            origin + QVector3D(x, 0, z),
            origin + QVector3D(0, 0, z),
            origin + QVector3D(0, y, 0),
            origin + QVector3D(0, y, z),
            origin + size,
            origin + QVector3D(x, y, 0)};
}

QVector<QList<int>> OriginSizeBox::faces()
{
    return boundingBoxFaceCorners;
}

float OriginSizeBox::vectorComponent(const QVector3D& vector, int axis)
{
    // Checked before indexing, so the -1 that longestAxis can return is a valid argument here.
    if (axis < 0 || axis > 2)
        return std::numeric_limits<float>::quiet_NaN();
    return vector[axis];
}

void OriginSizeBox::setVectorComponent(QVector3D& vector, int axis, float value)
{
    if (axis >= 0 && axis <= 2)
        vector[axis] = value;
}

bool OriginSizeBox::operator==(const OriginSizeBox& other) const
{
    // Exact comparison without tolerance: boxes that differ by one rounding step are unequal.
    return origin.x() == other.origin.x() && origin.y() == other.origin.y() && origin.z() == other.origin.z()
           && size.x() == other.size.x() && size.y() == other.size.y() && size.z() == other.size.z();
}

QDataStream& operator<<(QDataStream& stream, const OriginSizeBox& box)
{
    return stream << box.origin << box.size;
}

QDataStream& operator>>(QDataStream& stream, OriginSizeBox& box)
{
    box.origin = QVector3D();
    box.size = QVector3D();
    return stream >> box.origin >> box.size;
}

} // namespace Wrapping
