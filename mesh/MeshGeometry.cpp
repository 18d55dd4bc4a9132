/*
 * Moves and scales points and normals, makes colour palettes, and flattens polygon topology into
 * plain arrays of floats and indices. The index builders use two numberings that must not be
 * mixed. Triangle corners count three per triangle in triangle order, as in
 * expandPolygonValuesToCorners, selectedTriangleCorners and polygonOutlineCornerPairs. Edge
 * entries count two per polygon corner, as laid out by polygonEdgeVertexPairs and picked by
 * selectedEdgeCorners.
 */
#include "mesh/MeshGeometry.h"

#include "mesh/GeomStack.h"
#include "mesh/IndexUtils.h"

#include <QVector4D>

namespace GeometryStack2 {

void transformPointsInPlace(const QMatrix4x4& m, QVector<QVector3D>& points)
{
    if (m.isIdentity())
        return;
    for (QVector3D& p : points)
        p = m.map(p);
}

QVector<QVector3D> transformPoints(const QMatrix4x4& m, const QVector<QVector3D>& points)
{
    // For the identity the result shares the caller's data until one of the two is written to.
    if (m.isIdentity())
        return points;
    QVector<QVector3D> mapped;
    mapped.reserve(points.size());
    for (const QVector3D& p : points)
        mapped.append(m.map(p));
    return mapped;
}

void transformNormalsInPlace(const QMatrix4x4& m, QVector<QVector3D>& normals)
{
    // The identity also skips the renormalising below, so normals that were not of unit length
    // stay so.
    if (m.isIdentity())
        return;
    // A singular matrix inverts to the identity in Qt; the normals are then
    // only renormalised, which is the most useful thing left to do.
    const QMatrix4x4 normalMatrix = m.inverted().transposed();
    // The inverse transpose keeps normals perpendicular under uneven scaling: stretching x by 2
    // turns (1, 1, 0) into (0.5, 1, 0) before normalising. The translation part of an affine
    // matrix reaches only w, which toVector3D drops.
    for (QVector3D& n : normals)
        n = (normalMatrix * QVector4D(n, 0.0f)).toVector3D().normalized();
}

QVector<QVector3D> transformNormals(const QMatrix4x4& m, const QVector<QVector3D>& normals)
{
    QVector<QVector3D> transformed(normals);
    transformNormalsInPlace(m, transformed);
    return transformed;
}

QVector3D transformNormal(const QVector3D& n, const QMatrix4x4& m)
{
    // Unlike the array versions this does not normalise, and it inverts the matrix on every call,
    // so the array versions suit long lists better.
    return (m.inverted().transposed() * QVector4D(n, 0.0f)).toVector3D();
}

void scalePointsInPlace(double factor, QVector<QVector3D>& points)
{
    const float f = float(factor);
    for (QVector3D& p : points)
        p *= f;
}

QVector<QVector3D> scalePoints(double factor, const QVector<QVector3D>& points)
{
    QVector<QVector3D> scaled(points);
    scalePointsInPlace(factor, scaled);
    return scaled;
}

QVector<QColor> makeHuePalette(int count, const QColor& base)
{
    QVector<QColor> palette;
    palette.reserve(std::max(1, count));
    palette.append(base);
    // QColor::saturationF() is the HSV saturation even for an HSL colour;
    // the palette keeps the base colour's HSL saturation so that every entry
    // looks as saturated as the base.
    const QColor hsl = base.toHsl();
    // The base takes the first place, so count - 1 hues follow: for count 4 they are 0, 0.25 and
    // 0.5. Dividing by count keeps the hue below 1, and a count of 1 or less leaves just the base.
    for (int i = 0; i + 1 < count; ++i) {
        const float hue = float(i) / float(count);
        palette.append(QColor::fromHslF(hue, hsl.hslSaturationF(), hsl.lightnessF(), base.alphaF()));
    }
    return palette;
}

QVector3D colorToVector3D(const QColor& c)
{
    return QVector3D(float(c.redF()), float(c.greenF()), float(c.blueF()));
}

float byteToFloat(quint8 value)
{
    return float(value);
}

int negate(int value)
{
    return -value;
}

QVector<float> expandPolygonValuesToCorners(const QVector<int>& polygonValues,
                                            const QVector<int>& trianglePolygonIndices)
{
    QVector<float> values;
    values.reserve(3 * trianglePolygonIndices.size());
    for (int polygon : trianglePolygonIndices) {
        // Float holds whole numbers exactly up to 16777216; larger polygon values may be rounded.
        const float value = float(polygonValues[polygon]);
        values.append(value);
        values.append(value);
        values.append(value);
    }
    return values;
}

QVector<float> polygonEdgeVertexPairs(const QVector<int>& polygonVertexIndices, const QVector<int>& polygonStarts)
{
    QVector<float> pairs;
    pairs.reserve(2 * polygonVertexIndices.size());
    for (int p = 0; p + 1 < polygonStarts.size(); ++p) {
        const int s = polygonStarts[p];
        const int n = polygonStarts[p + 1] - s;
        for (int j = 0; j < n; ++j) {
            pairs.append(float(polygonVertexIndices[s + j]));
            // The modulo closes the loop: polygon 7 8 9 gives 7 8, 8 9, 9 7. An empty polygon
            // never enters the inner loop, so there is no division by zero.
            pairs.append(float(polygonVertexIndices[s + (j + 1) % n]));
        }
    }
    return pairs;
}

QVector<int> selectedTriangleCorners(const QVector<bool>& polygonMask, const QVector<int>& trianglePolygonIndices)
{
    QVector<int> corners;
    for (int t = 0; t < trianglePolygonIndices.size(); ++t) {
        if (!polygonMask[trianglePolygonIndices[t]])
            continue;
        // Triangle t owns corners 3t to 3t + 2, so triangle 2 adds 6 7 8.
        corners.append(3 * t);
        corners.append(3 * t + 1);
        corners.append(3 * t + 2);
    }
    return corners;
}

QVector<int> selectedEdgeCorners(const QVector<bool>& polygonMask, const QVector<int>& polygonStarts)
{
    QVector<int> entries;
    for (int p = 0; p + 1 < polygonStarts.size(); ++p) {
        if (!polygonMask[p])
            continue;
        // Each corner begins one edge of two entries, so a polygon with corners 3 to 6 selects
        // entries 6 to 13.
        for (int e = 2 * polygonStarts[p]; e < 2 * polygonStarts[p + 1]; ++e)
            entries.append(e);
    }
    return entries;
}

// Expects each polygon cut into a fan of size - 2 triangles that all begin at its first corner. A
// quad a b c d is then stored as a b c a c d, and its outline is the pairs 0 1, 1 2, 4 5, 5 3,
// which leave out the inner diagonal.
QVector<int> polygonOutlineCornerPairs(const QVector<int>& polygonSizes)
{
    QVector<int> pairs;
    int s = 0;
    for (int d : polygonSizes) {
        // A polygon of fewer than three corners owns no triangle corner, so
        // any pair for it would point into a neighbour's triangles.
        if (d < 3)
            continue;
        pairs.append(s);
        pairs.append(s + 1);
        for (int j = 0; j <= d - 3; ++j) {
            pairs.append(s + 3 * j + 1);
            pairs.append(s + 3 * j + 2);
        }
        s += 3 * (d - 2);
        // Here s has already moved past the polygon, so s - 1 is its last corner and s - 3 the
        // first corner of its last triangle, which is the fan's shared corner.
        pairs.append(s - 1);
        pairs.append(s - 3);
    }
    return pairs;
}

int countTrianglesFromSizes(const QVector<int>& polygonSizes)
{
    int count = 0;
    for (int size : polygonSizes)
        count += size - 2;
    return count;
}

QVector<int> polygonFirstCorners(const QVector<int>& polygonSizes)
{
    QVector<int> firsts(polygonSizes.size());
    int running = 0;
    for (int p = 0; p < polygonSizes.size(); ++p) {
        // Sizes 3 4 3 give 0 3 7. The closing total is not stored, so the result has one entry
        // fewer than a polygonStarts array.
        firsts[p] = running;
        running += polygonSizes[p];
    }
    return firsts;
}

QVector<bool> polygonMaskToVertexMask(const GeomStack& mesh, const QVector<bool>& polygonMask)
{
    return polygonMaskToVertexMask(polygonMask, mesh.polygonVertexIndices, mesh.polygonStarts, mesh.vertexCount());
}

} // namespace GeometryStack2
