/*
 * Builds, grows and compares axis-aligned boxes, each held as two corners and an empty flag. The
 * list constructors and both forms of extend() work through componentMin and componentMax;
 * united() extends a copy, and transformed() builds a new box from the mapped corners. In extend()
 * the flag decides whether a box takes over the first point or box it is given, so that its zero
 * corners do not pull the origin in.
 */
#include "bounds/VBoundingBox.h"

#include <cmath>

namespace Velm {

namespace {

QVector3D componentMin(const QVector3D& a, const QVector3D& b)
{
    return QVector3D(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::min(a.z(), b.z()));
}

QVector3D componentMax(const QVector3D& a, const QVector3D& b)
{
    return QVector3D(std::max(a.x(), b.x()), std::max(a.y(), b.y()), std::max(a.z(), b.z()));
}

// Boxes of point lists start from the first point; an empty list gives the
// zero box, which still counts as not empty (callers rely on it being usable).
template <typename Map>
void boundPoints(const QVector<QVector3D>& points, Map map, QVector3D& minimum, QVector3D& maximum)
{
    if (points.isEmpty())
        return;
    minimum = maximum = map(points.first());
    for (const QVector3D& p : points) {
        // Each point is mapped before it is compared, because a matrix can reverse the order:
        // under a scale of -1 the largest x becomes the smallest.
        const QVector3D q = map(p);
        minimum = componentMin(minimum, q);
        maximum = componentMax(maximum, q);
    }
}

} // namespace

int longestAxis(const QVector3D& v)
{
    int best = -1;
    float bestValue = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = std::fabs(v[axis]);
        // A NaN stored as the best value would win for good, since no comparison with it is true.
        // Skipping it makes (NaN, -3, 2) give 1.
        if (std::isnan(a))
            continue;
        // The first usable component is taken even when it is 0, so a zero vector gives 0, not -1.
        // The strict comparison leaves ties with the lower index.
        if (best < 0 || a > bestValue) {
            best = axis;
            bestValue = a;
        }
    }
    return best;
}

VBoundingBox::VBoundingBox(const QVector3D& minimum, const QVector3D& maximum)
    : m_minimum(minimum), m_maximum(maximum), m_empty(false)
{}

VBoundingBox::VBoundingBox(const QVector<QVector3D>& points) : m_empty(false)
{
    boundPoints(
        points, [](const QVector3D& p) { return p; }, m_minimum, m_maximum);
}

VBoundingBox::VBoundingBox(const QVector<QVector3D>& points, const QMatrix4x4& matrix) : m_empty(false)
{
    boundPoints(
        points, [&matrix](const QVector3D& p) { return matrix.map(p); }, m_minimum, m_maximum);
}

VBoundingBox::VBoundingBox(const QVector<VBoundingBox>& boxes) : m_empty(false)
{
    if (boxes.isEmpty())
        return;
    m_minimum = boxes.first().m_minimum;
    m_maximum = boxes.first().m_maximum;
    for (const VBoundingBox& b : boxes) {
        m_minimum = componentMin(m_minimum, b.m_minimum);
        m_maximum = componentMax(m_maximum, b.m_maximum);
    }
}

VBoundingBox VBoundingBox::fromCenterAndSize(const QVector3D& center, const QVector3D& size)
{
    // Center 1 and size 4 on an axis give -1 to 3. A negative size puts the minimum above the
    // maximum.
    return VBoundingBox(center - size / 2.0f, center + size / 2.0f);
}

void VBoundingBox::extend(const QVector3D& point)
{
    if (m_empty) {
        m_minimum = m_maximum = point;
        m_empty = false;
        return;
    }
    m_minimum = componentMin(m_minimum, point);
    m_maximum = componentMax(m_maximum, point);
}

void VBoundingBox::extend(const VBoundingBox& other)
{
    if (other.m_empty)
        return;
    if (m_empty) {
        *this = other;
        return;
    }
    m_minimum = componentMin(m_minimum, other.m_minimum);
    m_maximum = componentMax(m_maximum, other.m_maximum);
}

VBoundingBox VBoundingBox::united(const VBoundingBox& other) const
{
    VBoundingBox result = *this;
    result.extend(other);
    return result;
}

// Unlike the free function this never returns -1: it starts from axis 0, and a comparison with NaN
// changes nothing. longestSide() can therefore use the result as an index. A size of (2, 5, 5)
// gives 1.
int VBoundingBox::longestAxis() const
{
    const QVector3D s = size();
    int axis = 0;
    if (std::fabs(s.y()) > std::fabs(s[axis]))
        axis = 1;
    if (std::fabs(s.z()) > std::fabs(s[axis]))
        axis = 2;
    return axis;
}

float VBoundingBox::longestSide() const
{
    // The side keeps its sign, so a box with swapped corners can give a negative length.
    return size()[longestAxis()];
}

QVector<QVector3D> VBoundingBox::corners() const
{
    const QVector3D s = size();
    QVector<QVector3D> result;
    result.reserve(8);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                result.append(QVector3D(m_minimum.x() + float(i) * s.x(), m_minimum.y() + float(j) * s.y(),
                                        m_minimum.z() + float(k) * s.z()));
    return result;
}

// Bounds the mapped corners, not the original contents, so a rotation usually enlarges the box: a
// unit square turned by 45 degrees gets sides of about 1.41. The result is never marked empty.
VBoundingBox VBoundingBox::transformed(const QMatrix4x4& matrix) const
{
    return VBoundingBox(corners(), matrix);
}

bool VBoundingBox::operator==(const VBoundingBox& other) const
{
    // The comparison is exact, with no tolerance, and a box with a NaN in a corner is not equal
    // even to itself.
    return m_empty == other.m_empty && m_minimum.x() == other.m_minimum.x() && m_minimum.y() == other.m_minimum.y()
           && m_minimum.z() == other.m_minimum.z() && m_maximum.x() == other.m_maximum.x()
           && m_maximum.y() == other.m_maximum.y() && m_maximum.z() == other.m_maximum.z();
}

} // namespace Velm
