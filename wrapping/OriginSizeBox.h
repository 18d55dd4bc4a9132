#pragma once
// Wrapping::OriginSizeBox: an axis-aligned box kept as its minimum corner and
// its extent, with the corner order and face table of a box drawing. A plain
// value; any thread. Nothing in the application's flows uses it (the wrapping
// measures meshes with Velm::VBoundingBox).
//
// Corner order: 0 origin, 1 +x, 2 +x+z, 3 +z, 4 +y, 5 +y+z, 6 +x+y+z, 7 +x+y.
// Faces (four corner indices each): y min, y max, z min, z max, x max, x min.

#include <QDataStream>
#include <QList>
#include <QVector3D>
#include <QVector>

namespace Wrapping {

extern const QVector<QList<int>> boundingBoxFaceCorners;

class OriginSizeBox
{
public:
    QVector3D origin;
    QVector3D size;

    // Smallest box holding the points; (0, 0, 0) and (0, 0, 0) for none.
    static OriginSizeBox fromPoints(const QVector<QVector3D>& points);
    // Smallest box holding the boxes; for none the origin is the largest float
    // and the size negative infinity.
    static OriginSizeBox united(const QVector<OriginSizeBox>& boxes);

    QVector3D center() const;
    // 2, 1 or 0 for the longest side, ties to the lower axis; -1 when every
    // size is -1 or less.
    int longestAxis() const;
    // Scales about the coordinate origin.
    void scale(double factor);
    QVector<QVector3D> corners() const;
    static QVector<QList<int>> faces();

    // x, y or z for axis 0, 1, 2; a quiet NaN for any other axis.
    static float vectorComponent(const QVector3D& vector, int axis);
    // Sets x, y or z; any other axis leaves the vector unchanged.
    static void setVectorComponent(QVector3D& vector, int axis, float value);

    bool operator==(const OriginSizeBox& other) const;
    bool operator!=(const OriginSizeBox& other) const { return !(*this == other); }
};

QDataStream& operator<<(QDataStream& stream, const OriginSizeBox& box);
// Zeroes both vectors first, so a failed read leaves a zero box.
QDataStream& operator>>(QDataStream& stream, OriginSizeBox& box);

} // namespace Wrapping
