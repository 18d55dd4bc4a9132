// Axis-aligned bounding box used to fit cameras to meshes and to measure mesh
// extents (the wrapping normalises its frame with it). A plain value type with
// no OpenGL in it, so the algorithm libraries can use it too.
// The empty flag is set only on a default-constructed box that nothing has
// extended; a box built from a list of points is never empty, even from an
// empty list. Corners are never reordered. Any thread; no failure modes.
#pragma once

#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

namespace Velm {

// Index of the component with the largest absolute value; ties go to the lower
// index. -1 only when every component is NaN.
int longestAxis(const QVector3D& v);

class VBoundingBox
{
public:
    VBoundingBox() = default;
    VBoundingBox(const QVector3D& minimum, const QVector3D& maximum);
    explicit VBoundingBox(const QVector<QVector3D>& points);
    // Box of the points mapped through the matrix (projective divide included).
    VBoundingBox(const QVector<QVector3D>& points, const QMatrix4x4& matrix);
    explicit VBoundingBox(const QVector<VBoundingBox>& boxes);

    static VBoundingBox fromCenterAndSize(const QVector3D& center, const QVector3D& size);

    QVector3D center() const { return (m_minimum + m_maximum) * 0.5f; }
    QVector3D minimum() const { return m_minimum; }
    QVector3D maximum() const { return m_maximum; }
    QVector3D size() const { return m_maximum - m_minimum; }
    bool isEmpty() const { return m_empty; }

    void extend(const QVector3D& point);
    void extend(const VBoundingBox& other);
    VBoundingBox united(const VBoundingBox& other) const;

    int longestAxis() const;
    float longestSide() const;
    // Corner 4i + 2j + k takes x from the maximum when i is 1, y from j, z from k.
    QVector<QVector3D> corners() const;
    VBoundingBox transformed(const QMatrix4x4& matrix) const;

    bool operator==(const VBoundingBox& other) const;
    bool operator!=(const VBoundingBox& other) const { return !(*this == other); }

private:
    QVector3D m_minimum;
    QVector3D m_maximum;
    bool m_empty = true;
};

} // namespace Velm
