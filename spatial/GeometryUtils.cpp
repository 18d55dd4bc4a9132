/*
 * Stateless helpers for mesh measures, barycentric weights, point transforms and small matrices.
 * Triangle lists hold three vertex numbers each; an incomplete last triple is ignored, and the
 * numbers are used as indices without a range check. The matrix functions build on each other:
 * solve3x3 inverts and then multiplies, while decomposeTransform strips the column lengths and
 * passes the rest to rotationMatrixToQuaternion, which first demands orthonormal columns. Failure
 * is reported through a bool, so callers have to look at it before using the result.
 */
#include "spatial/GeometryUtils.h"

#include <cmath>

namespace {

// The corner's normal: edges scaled by 1000 first so that tiny triangles do
// not vanish below the normalisation threshold.
inline QVector3D cornerNormal(const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    // Normalised per corner, so a large triangle weighs no more than a small one; coinciding
    // corners add a zero vector.
    return QVector3D::crossProduct((b - a) * 1000.0f, (c - a) * 1000.0f).normalized();
}

void finishNormals(QVector<QVector3D>& normals)
{
    for (QVector3D& n : normals) {
        // Catches vertices that no face uses and those whose corner normals cancel out. They get
        // +Z, so the result holds no zero vector for them.
        if (n.lengthSquared() < 1e-6f)
            n = QVector3D(0.0f, 0.0f, 1.0f);
        else
            n.normalize();
    }
}

} // namespace

// Averages over triangle sides, so an edge shared by two triangles counts twice. A unit square cut
// by one diagonal gives (4 + 2 * 1.414) / 6, about 1.138.
double averageEdgeLength(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices)
{
    const int triangles = triangleIndices.size() / 3;
    if (triangles == 0)
        return 0.0;
    double sum = 0.0;
    for (int t = 0; t < triangles; ++t) {
        for (int k = 0; k < 3; ++k) {
            const QVector3D& a = vertices[triangleIndices[3 * t + k]];
            const QVector3D& b = vertices[triangleIndices[3 * t + (k + 1) % 3]];
            sum += double((a - b).length());
        }
    }
    return sum / (3.0 * triangles);
}

QVector<QVector3D> computeVertexNormals(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices)
{
    QVector<QVector3D> normals(vertices.size());
    const int triangles = triangleIndices.size() / 3;
    for (int t = 0; t < triangles; ++t) {
        const int* tri = triangleIndices.constData() + 3 * t;
        // The same corner order and neighbours as in computePolygonVertexNormals, so a pure
        // triangle mesh gets the same normals from both.
        for (int k : {1, 2, 0}) {
            normals[tri[k]] += cornerNormal(vertices[tri[k]], vertices[tri[(k + 1) % 3]], vertices[tri[(k + 2) % 3]]);
        }
    }
    finishNormals(normals);
    return normals;
}

QVector<QVector3D> computePolygonVertexNormals(const QVector<QVector3D>& vertices,
                                               const QVector<int>& polygonVertexIndices,
                                               const QVector<int>& polygonStarts)
{
    QVector<QVector3D> normals(vertices.size());
    for (int p = 0; p < polygonStarts.size(); ++p) {
        const int start = polygonStarts[p];
        // A polygon ends where the next one starts, and the last one at the end of the index list,
        // so the starts have to be ascending.
        const int end = p + 1 < polygonStarts.size() ? polygonStarts[p + 1] : polygonVertexIndices.size();
        const int n = end - start;
        if (n <= 0)
            continue;
        const int* corners = polygonVertexIndices.constData() + start;
        // Counting from 1 keeps i - 1 from going negative. For n = 4 the last round, i = 4,
        // handles corner 0 with next 1 and previous 3. With one or two corners next and previous
        // coincide and nothing is added.
        for (int i = 1; i <= n; ++i) {
            const int k = i % n;
            const int next = (i + 1) % n;
            const int previous = (i - 1) % n;
            normals[corners[k]] +=
                cornerNormal(vertices[corners[k]], vertices[corners[next]], vertices[corners[previous]]);
        }
    }
    finishNormals(normals);
    return normals;
}

// Solves for the weights by least squares, so a point off the plane gets those of its projection,
// and a point outside the triangle gets a negative one. For a = (0,0,0), b = (2,0,0), c = (0,2,0)
// and point (1,0.5,7), den is 16, wb = 8 / 16 = 0.5, wc = 4 / 16 = 0.25 and wa = 0.25.
void barycentricCoordinates(QVector3D point, QVector3D a, QVector3D b, QVector3D c, float* wa, float* wb, float* wc)
{
    const QVector3D e0 = b - a, e1 = c - a, e2 = point - a;
    const float d00 = QVector3D::dotProduct(e0, e0);
    const float d01 = QVector3D::dotProduct(e0, e1);
    const float d11 = QVector3D::dotProduct(e1, e1);
    const float d20 = QVector3D::dotProduct(e2, e0);
    const float d21 = QVector3D::dotProduct(e2, e1);
    const float den = d00 * d11 - d01 * d01;
    *wb = (d11 * d20 - d01 * d21) / den;
    *wc = (d00 * d21 - d01 * d20) / den;
    *wa = 1.0f - *wb - *wc;
}

void barycentricCoordinatesInTriangle(QVector3D point, const QVector<QVector3D>& corners, float* wa, float* wb,
                                      float* wc)
{
    barycentricCoordinates(point, corners[0], corners[1], corners[2], wa, wb, wc);
}

void barycentricCoordinates2D(QVector2D a, QVector2D b, QVector2D c, QVector2D point, double* wa, double* wb,
                              double* wc)
{
    // Twice the signed area. Its sign flips with the winding just as those of na and nb do, so the
    // weights do not depend on it.
    const float den = (a.y() - c.y()) * (c.x() - b.x()) + (b.y() - c.y()) * (a.x() - c.x());
    const float na = (b.y() - c.y()) * (point.x() - c.x()) + (c.x() - b.x()) * (point.y() - c.y());
    const float nb = (c.y() - a.y()) * (point.x() - c.x()) + (a.x() - c.x()) * (point.y() - c.y());
    *wa = double(na) / double(den);
    *wb = double(nb) / double(den);
    *wc = 1.0 - *wa - *wb;
}

QVector<float> triangleAreas(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices)
{
    const int triangles = triangleIndices.size() / 3;
    QVector<float> areas(triangles);
    for (int t = 0; t < triangles; ++t) {
        const QVector3D& p0 = vertices[triangleIndices[3 * t]];
        const QVector3D& p1 = vertices[triangleIndices[3 * t + 1]];
        const QVector3D& p2 = vertices[triangleIndices[3 * t + 2]];
        areas[t] = 0.5f * QVector3D::crossProduct(p1 - p0, p2 - p0).length();
    }
    return areas;
}

QVector<float> normalizedHistogram(const QVector<float>& values, int binCount)
{
    QVector<float> bins(std::max(binCount, 0), 0.0f);
    if (values.isEmpty() || binCount <= 0)
        return bins;
    // NaN fails both comparisons below and leaves the limits alone. If all values are NaN, max
    // stays below min and the range is negative, which the test for range > 0 catches.
    float max = -1e6f;
    float min = 1e6f;
    for (float v : values) {
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
    const float range = max - min;
    const float width = float(1.0 / binCount);
    // Values 0, 1, 2, 4 in four bins have range 4 and width 0.25, so f is 0, 0.25, 0.5, 1. The
    // largest value computes bin 4 and is clamped to 3, leaving 0.25 in each bin.
    for (float value : values) {
        int bin = 0;
        const float f = (value - min) / range;
        // Without spread (range 0) or for NaN values every value lands in bin 0.
        if (range > 0.0f && std::fabs(f) >= 1e-4f && std::isfinite(f))
            bin = std::min(std::max(int(f / width), 0), binCount - 1);
        bins[bin] += 1.0f;
    }
    for (float& b : bins)
        b /= float(values.size());
    return bins;
}

// w = 1 makes the translation apply. toVector3D drops the resulting w without dividing, so this
// suits affine matrices, not projections.
void transformPointsInPlace(const QMatrix4x4& matrix, QVector<QVector3D>& points)
{
    for (QVector3D& p : points)
        p = (matrix * QVector4D(p, 1.0f)).toVector3D();
}

QVector<QVector3D> transformedPoints(const QMatrix4x4& matrix, const QVector<QVector3D>& points)
{
    QVector<QVector3D> result = points;
    transformPointsInPlace(matrix, result);
    return result;
}

// Matrices are row by row. The inverse must not share storage with m, since its entries are
// written while m is still being read. On failure it holds the undivided adjugate; the determinant
// is set either way.
bool invert3x3(const double m[9], double inverse[9], double* determinant)
{
    // Adjugate = transposed cofactor matrix.
    inverse[0] = m[4] * m[8] - m[5] * m[7];
    inverse[1] = m[2] * m[7] - m[1] * m[8];
    inverse[2] = m[1] * m[5] - m[2] * m[4];
    inverse[3] = m[5] * m[6] - m[3] * m[8];
    inverse[4] = m[0] * m[8] - m[2] * m[6];
    inverse[5] = m[2] * m[3] - m[0] * m[5];
    inverse[6] = m[3] * m[7] - m[4] * m[6];
    inverse[7] = m[1] * m[6] - m[0] * m[7];
    inverse[8] = m[0] * m[4] - m[1] * m[3];
    const double det = m[0] * inverse[0] + m[1] * inverse[3] + m[2] * inverse[6];
    if (determinant)
        *determinant = det;
    // Written as a negated comparison so that a NaN determinant fails too. The limit is absolute:
    // the identity scaled by 1e-4 has determinant 1e-12 and is refused.
    if (!(std::fabs(det) >= 1e-10))
        return false;
    for (int i = 0; i < 9; ++i)
        inverse[i] /= det;
    return true;
}

QVector3D multiply3x3(const double m[9], QVector3D v)
{
    const double x = v.x(), y = v.y(), z = v.z();
    return QVector3D(float(m[0] * x + m[1] * y + m[2] * z), float(m[3] * x + m[4] * y + m[5] * z),
                     float(m[6] * x + m[7] * y + m[8] * z));
}

// Without an inverse the returned vector is the adjugate times rhs, not a solution, so ok decides
// whether it may be used.
QVector3D solve3x3(const double matrix[9], QVector3D rhs, bool* ok)
{
    double inverse[9];
    const bool invertible = invert3x3(matrix, inverse, nullptr);
    if (ok)
        *ok = invertible;
    return multiply3x3(inverse, rhs);
}

QString vectorToString(QVector3D v)
{
    // Fourteen significant digits are more than the nine a float needs, so reading the text back
    // restores the exact value.
    return QStringLiteral("QVector3D(%1 %2 %3)")
        .arg(double(v.x()), 0, 'e', 13, QLatin1Char(' '))
        .arg(double(v.y()), 0, 'e', 13, QLatin1Char(' '))
        .arg(double(v.z()), 0, 'e', 13, QLatin1Char(' '));
}

// Looks at the upper left 3x3 part only and compares squared lengths with 1. Handedness is not
// tested, so a mirroring such as diag(1,1,-1) passes; NaN entries do not.
bool hasOrthonormalColumns(const QMatrix4x4& m, float tolerance)
{
    const QVector3D c0(m(0, 0), m(1, 0), m(2, 0));
    const QVector3D c1(m(0, 1), m(1, 1), m(2, 1));
    const QVector3D c2(m(0, 2), m(1, 2), m(2, 2));
    const double t = tolerance;
    return std::fabs(double(QVector3D::dotProduct(c0, c0)) - 1.0) < t
           && std::fabs(double(QVector3D::dotProduct(c1, c1)) - 1.0) < t
           && std::fabs(double(QVector3D::dotProduct(c2, c2)) - 1.0) < t
           && std::fabs(double(QVector3D::dotProduct(c0, c1))) < t
           && std::fabs(double(QVector3D::dotProduct(c1, c2))) < t
           && std::fabs(double(QVector3D::dotProduct(c0, c2))) < t;
}

QQuaternion rotationMatrixToQuaternion(const QMatrix4x4& m, bool* ok)
{
    const QQuaternion zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (ok)
        *ok = false;
    if (!hasOrthonormalColumns(m, 1e-5f))
        return zero;
    const float a = m(0, 0), b = m(1, 1), c = m(2, 2);
    float w, x, y, z;
    // The branches pick the quaternion component of largest magnitude, which for a rotation keeps
    // the divisor s at about 1 or more. Each branch computes doubled components, and normalized()
    // removes the factor. A quarter turn about Z has a = b = 0 and c = 1, so s = w = z = 1.414 and
    // the result is (0.7071, 0, 0, 0.7071).
    if (b >= -c && a >= -b && a >= -c) {
        const float s = float(std::sqrt(1.0 + a + b + c));
        w = s;
        x = (m(2, 1) - m(1, 2)) / s;
        y = (m(0, 2) - m(2, 0)) / s;
        z = (m(1, 0) - m(0, 1)) / s;
    } else if (b <= -c && a >= b && a >= c) {
        const float s = float(std::sqrt(1.0 + a - b - c));
        w = (m(2, 1) - m(1, 2)) / s;
        x = s;
        y = (m(0, 1) + m(1, 0)) / s;
        z = (m(0, 2) + m(2, 0)) / s;
    } else if (b >= c && b >= a && a <= -c) {
        const float s = float(std::sqrt(1.0 - a + b - c));
        w = (m(0, 2) - m(2, 0)) / s;
        x = (m(0, 1) + m(1, 0)) / s;
        y = s;
        z = (m(1, 2) + m(2, 1)) / s;
    } else if (c >= b && a <= -b && c >= a) {
        const float s = float(std::sqrt(1.0 - a - b + c));
        w = (m(1, 0) - m(0, 1)) / s;
        x = (m(0, 2) + m(2, 0)) / s;
        y = (m(1, 2) + m(2, 1)) / s;
        z = s;
    } else {
        return zero;
    }
    if (ok)
        *ok = true;
    return QQuaternion(w, x, y, z).normalized();
}

QVector3D columnLengths(const QMatrix4x4& m)
{
    // column() has four components, so the bottom row counts as well; in an affine matrix it is
    // zero here. Lengths carry no sign, so a mirroring does not show.
    return QVector3D(m.column(0).length(), m.column(1).length(), m.column(2).length());
}

bool uniformScaleOf(const QMatrix4x4& matrix, float* scale)
{
    const QVector3D s = columnLengths(matrix);
    // x and z are compared only through y, so they may differ by up to 2e-6. When this fails,
    // scale is left untouched.
    if (std::fabs(s.x() - s.y()) > 1e-6f || std::fabs(s.y() - s.z()) > 1e-6f)
        return false;
    *scale = s.x();
    return true;
}

// Splits translation * rotation * scale; the outputs are written only after all checks pass.
// Scales 2, 3, 4 with translation (5,6,7) divide down to the identity, giving the quaternion (1,
// 0, 0, 0). Shear leaves the columns non-perpendicular and is refused by
// rotationMatrixToQuaternion.
bool decomposeTransform(const QMatrix4x4& matrix, QVector3D* translation, QQuaternion* rotation, QVector3D* scale)
{
    const QVector3D t(matrix(0, 3), matrix(1, 3), matrix(2, 3));
    const QVector3D s = columnLengths(matrix);
    QMatrix4x4 r;
    for (int i = 0; i < 3; ++i) {
        // A column of almost no length has no direction to recover, and dividing by it would blow
        // up.
        if (std::fabs(s[i]) < 1e-6f || s[i] < 0.0f)
            return false;
        r.setColumn(i, matrix.column(i) / s[i]);
    }
    bool ok = false;
    const QQuaternion q = rotationMatrixToQuaternion(r, &ok);
    if (!ok)
        return false;
    *translation = t;
    *rotation = q;
    *scale = s;
    return true;
}
