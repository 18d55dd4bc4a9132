/*
 * Fits a rotation, translation and optional scale between paired point lists. Each full fit takes
 * the centroids first, sums the centred pairs into a 3x3 covariance, turns that into Horn's 4x4
 * matrix and reads the rotation from its top eigenvector. The translation comes last, because it
 * needs the finished rotation and scale. Sums and the eigenvalue solve run in double, while
 * matrices and results are passed on in float. Uncentred variants use the origin as both centres.
 */
#include "spatial/RigidFit.h"

#include <lapacke.h>

#include <cmath>

namespace {

// Eigenvalue gaps below this share of the eigenvalue magnitudes are rounding
// noise of the single-precision matrix, not a preferred rotation.
constexpr double kRelativeGap = 1e-5;
// Floor in absolute terms, used both to recognise a matrix that is practically zero and to reject
// a tiny eigenvalue gap.
constexpr double kAbsoluteGap = 1e-7;

// Sums run in double so that long lists do not lose the small terms.
struct Sum3
{
    double x = 0.0, y = 0.0, z = 0.0;
    void add(const QVector3D& p, double w = 1.0)
    {
        x += w * p.x();
        y += w * p.y();
        z += w * p.z();
    }
    // Does not check d; both callers rule out a zero divisor first.
    QVector3D dividedBy(double d) const { return QVector3D(float(x / d), float(y / d), float(z / d)); }
};

bool isFinite(const QMatrix4x4& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.constData()[i]))
            return false;
    return true;
}

// Sum of w_i (p_i - cp)(q_i - cq)^T over the source's size; weights may be null.
QMatrix4x4 covariance(const QVector<QVector3D>& source, const QVector<QVector3D>& target, const float* weights,
                      QVector3D cp, QVector3D cq)
{
    // Rows follow the source axis and columns the target axis. Swapping them would transpose the
    // matrix and give the inverse rotation.
    double s[3][3] = {};
    for (int i = 0; i < source.size(); ++i) {
        const QVector3D p = source[i] - cp;
        const QVector3D q = target[i] - cq;
        const double w = weights ? double(weights[i]) : 1.0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                s[a][b] += w * double(p[a]) * double(q[b]);
    }
    QMatrix4x4 m;
    // A default QMatrix4x4 is the identity, so without this element (3, 3) would stay 1.
    m.fill(0.0f);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            m(a, b) = float(s[a][b]);
    return m;
}

// The count is separate from the list so that a longer target list is measured over the source's
// pairs only.
double squaredSpread(const QVector<QVector3D>& points, int count, QVector3D centre)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += double((points[i] - centre).lengthSquared());
    return sum;
}

void setFlag(bool* flag, bool value)
{
    if (flag)
        *flag = value;
}

} // namespace

QVector3D centroid(const QVector<QVector3D>& points)
{
    if (points.isEmpty())
        return QVector3D();
    Sum3 sum;
    for (const QVector3D& p : points)
        sum.add(p);
    return sum.dividedBy(points.size());
}

// Points at x = 0 and x = 4 with weights 1 and 3 give 12 / 4 = 3.
QVector3D weightedCentroid(const QVector<QVector3D>& points, const QVector<float>& weights)
{
    Sum3 sum;
    double total = 0.0;
    for (int i = 0; i < points.size(); ++i) {
        sum.add(points[i], weights[i]);
        total += weights[i];
    }
    // The negated comparison also catches a NaN total, which a plain total <= 0 would let through.
    if (!(total > 0.0) || !std::isfinite(total))
        return QVector3D();
    return sum.dividedBy(total);
}

// Taken about the origin, so an offset between the lists is not removed and affects the rotation
// found from it.
QMatrix4x4 crossCovariance(const QVector<QVector3D>& source, const QVector<QVector3D>& target)
{
    return covariance(source, target, nullptr, QVector3D(), QVector3D());
}

QMatrix4x4 centredCrossCovariance(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                  QVector3D sourceCentre, QVector3D targetCentre)
{
    return covariance(source, target, nullptr, sourceCentre, targetCentre);
}

QMatrix4x4 weightedCentredCrossCovariance(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                          const QVector<float>& weights, QVector3D sourceCentre, QVector3D targetCentre)
{
    return covariance(source, target, weights.constData(), sourceCentre, targetCentre);
}

// Rows and columns are in the order w, x, y, z, and only the upper-left 3x3 block of M is read.
// For a unit quaternion q, the product q^T N q measures how well the rotated source lines up with
// the target, so the top eigenvector is the best rotation. If M has the diagonal 1, 1, 1, N is
// diag(3, -1, -1, -1) and its top eigenvector (1, 0, 0, 0) is the identity.
QMatrix4x4 hornMatrix(const QMatrix4x4& M)
{
    const float sxx = M(0, 0), sxy = M(0, 1), sxz = M(0, 2);
    const float syx = M(1, 0), syy = M(1, 1), syz = M(1, 2);
    const float szx = M(2, 0), szy = M(2, 1), szz = M(2, 2);
    const float rows[16] = {sxx + syy + szz, syz - szy, szx - sxz, sxy - syx,       syz - szy,        sxx - syy - szz,
                            sxy + syx,       szx + sxz, szx - sxz, sxy + syx,       -sxx + syy - szz, syz + szy,
                            sxy - syx,       szx + sxz, syz + szy, -sxx - syy + szz};
    QMatrix4x4 N;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            N(r, c) = rows[4 * r + c];
    return N;
}

int symmetricEigen4(const QMatrix4x4& symmetricMatrix, QMatrix4x4& eigenvectors, QVector4D& eigenvalues)
{
    double a[16] = {};
    // Only the upper triangle is copied, since 'U' tells LAPACK to read no other part.
    for (int r = 0; r < 4; ++r)
        for (int c = r; c < 4; ++c)
            a[4 * r + c] = symmetricMatrix(r, c);
    double w[4] = {};
    const int status = int(LAPACKE_dsyev(LAPACK_ROW_MAJOR, 'V', 'U', 4, a, 4, w));
    // dsyev overwrites a with the eigenvectors. They are copied out whatever the status, so
    // callers must check it before using them.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            eigenvectors(r, c) = float(a[4 * r + c]);
    eigenvalues = QVector4D(float(w[0]), float(w[1]), float(w[2]), float(w[3]));
    return status;
}

QQuaternion quaternionFromHornMatrix(const QMatrix4x4& N, bool* unique)
{
    // LAPACK refuses non-finite matrices and leaves its output undefined.
    if (!isFinite(N)) {
        setFlag(unique, false);
        return QQuaternion();
    }
    QMatrix4x4 vectors;
    QVector4D values;
    if (symmetricEigen4(N, vectors, values) != 0) {
        setFlag(unique, false);
        return QQuaternion();
    }
    const double magnitude = std::fabs(values[0]) + std::fabs(values[1]) + std::fabs(values[2]) + std::fabs(values[3]);
    // A zero matrix, as from no pairs or coincident points, has only zero eigenvalues and would
    // make every rotation equally good.
    if (magnitude < kAbsoluteGap) {
        setFlag(unique, false);
        return QQuaternion();
    }
    // Eigenvalues ascend, so this is the largest minus the runner-up. Points along x alone can
    // give N = diag(1, 1, -1, -1): the gap is 0, because turning about x changes nothing. The flag
    // is then false, yet the solver's pick among the tied rotations is still returned.
    const double gap = double(values[3]) - double(values[2]);
    setFlag(unique, gap > kAbsoluteGap && gap > kRelativeGap * magnitude);
    // Row 0 is the scalar here, following the row order of hornMatrix.
    return QQuaternion(vectors(0, 3), vectors(1, 3), vectors(2, 3), vectors(3, 3));
}

// Passes no flag, so a caller cannot tell an undetermined fit from a real identity result.
QQuaternion estimateRotation(const QVector<QVector3D>& source, const QVector<QVector3D>& target)
{
    return quaternionFromHornMatrix(hornMatrix(crossCovariance(source, target)), nullptr);
}

QQuaternion estimateCentredRotation(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                    QVector3D sourceCentre, QVector3D targetCentre, bool* unique)
{
    return quaternionFromHornMatrix(hornMatrix(centredCrossCovariance(source, target, sourceCentre, targetCentre)),
                                    unique);
}

// Makes the fit carry the source centre exactly onto the target centre. With no rotation, scale 2
// and centres at x = 1 and x = 5, the translation is 5 - 2 = 3.
QVector3D fitTranslation(QQuaternion rotation, QVector3D sourceCentre, QVector3D targetCentre, float scale)
{
    return targetCentre - scale * rotation.rotatedVector(sourceCentre);
}

float scaleRatio(const QVector<QVector3D>& source, const QVector<QVector3D>& target)
{
    return centredScaleRatio(source, target, QVector3D(), QVector3D());
}

float centredScaleRatio(const QVector<QVector3D>& source, const QVector<QVector3D>& target, QVector3D sourceCentre,
                        QVector3D targetCentre)
{
    const double p = squaredSpread(source, source.size(), sourceCentre);
    const double q = squaredSpread(target, source.size(), targetCentre);
    // Without a source spread no scale is determined; keep the size.
    if (!(p > 0.0) || !std::isfinite(p))
        return 1.0f;
    // Spreads of 2 and 8 give sqrt(4) = 2. The rotation is not needed, as it leaves lengths
    // unchanged.
    return float(std::sqrt(q / p));
}

void estimateRigidTransform(const QVector<QVector3D>& source, const QVector<QVector3D>& target, QQuaternion& rotation,
                            QVector3D& translation, bool* unique)
{
    const QVector3D cp = centroid(source);
    // Surplus target points are cut off, or they would shift the centroid away from the pairs
    // being fitted.
    const QVector3D cq = centroid(target.mid(0, source.size()));
    rotation = estimateCentredRotation(source, target, cp, cq, unique);
    translation = fitTranslation(rotation, cp, cq, 1.0f);
}

void estimateSimilarityTransform(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                 QQuaternion& rotation, QVector3D& translation, float& scale, bool* unique)
{
    const QVector3D cp = centroid(source);
    const QVector3D cq = centroid(target.mid(0, source.size()));
    bool determined = false;
    rotation = estimateCentredRotation(source, target, cp, cq, &determined);
    scale = centredScaleRatio(source, target, cp, cq);
    // Must follow the scale, which multiplies the rotated source centre.
    translation = fitTranslation(rotation, cp, cq, scale);
    setFlag(unique, determined);
}

void estimateWeightedRigidTransform(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                                    const QVector<float>& weights, QQuaternion& rotation, QVector3D& translation,
                                    bool* unique)
{
    const QVector3D cp = weightedCentroid(source, weights);
    // The cut also keeps weightedCentroid from reading past a weight list that is only as long as
    // the source. With all weights 0, both centroids and the covariance are zero, which leads to
    // the identity, no translation and a false flag.
    const QVector3D cq = weightedCentroid(target.mid(0, source.size()), weights);
    rotation =
        quaternionFromHornMatrix(hornMatrix(weightedCentredCrossCovariance(source, target, weights, cp, cq)), unique);
    translation = fitTranslation(rotation, cp, cq, 1.0f);
}

QVector<QVector3D> centredPoints(const QVector<QVector3D>& points, QVector3D centre)
{
    QVector<QVector3D> result;
    result.reserve(points.size());
    for (const QVector3D& p : points)
        result.append(p - centre);
    return result;
}

// Applies rotation, then scale, then translation, the order fitTranslation assumes.
QVector<QVector3D> similarityTransformedPoints(const QVector<QVector3D>& points, QQuaternion rotation,
                                               QVector3D translation, float scale)
{
    QVector<QVector3D> result;
    result.reserve(points.size());
    for (const QVector3D& p : points)
        result.append(scale * rotation.rotatedVector(p) + translation);
    return result;
}
