/*
 * Converts rotations between quaternions, matrices and Euler angles, with one convention
 * throughout: x is applied first, then y, then z. Quaternions reach Euler angles by way of a
 * matrix, and radians reach a matrix by way of degrees. Snapping chains both directions:
 * quaternion to angles, rounding, and back to a quaternion.
 */
#include "gl/EulerAngles.h"

#include <cmath>

namespace Velm {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

QMatrix4x4 quaternionToHomogeneousMatrix(const QQuaternion& q)
{
    const float w = q.scalar(), x = q.x(), y = q.y(), z = q.z();
    return QMatrix4x4(w * w + x * x - y * y - z * z, 2 * (x * y - z * w), 2 * (x * z + y * w), 0, 2 * (x * y + z * w),
                      w * w - x * x + y * y - z * z, 2 * (y * z - x * w), 0, 2 * (x * z - y * w), 2 * (y * z + x * w),
                      w * w - x * x - y * y + z * z, 0, 0, 0, 0, 1);
}

QMatrix4x4 quaternionToRotationMatrix(const QQuaternion& q)
{
    const float w = q.scalar(), x = q.x(), y = q.y(), z = q.z();
    return QMatrix4x4(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0, 2 * (x * y + z * w),
                      1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0, 2 * (x * z - y * w), 2 * (y * z + x * w),
                      1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
}

QVector3D rotationMatrixToEuler(const QMatrix4x4& m)
{
    // QMatrix4x4(row, column).
    const double r = m(2, 0);
    // At y = 90 degrees, x and z turn about the same axis, so only their combination is known.
    // With z set to 0, m(0, 1) is sin x and m(0, 2) is cos x. The tolerance also catches values
    // slightly past -1, for which asin would give NaN.
    if (std::fabs(r + 1.0) < 1e-6)
        return QVector3D(float(std::atan2(m(0, 1), m(0, 2))), float(kPi / 2), 0.0f);
    if (std::fabs(r - 1.0) < 1e-6)
        return QVector3D(float(std::atan2(-m(0, 1), -m(0, 2))), float(-kPi / 2), 0.0f);
    // In Rz * Ry * Rx the element (2, 0) is -sin y.
    const double y = -std::asin(r);
    const double c = std::cos(y);
    // c is positive here because y lies strictly between -90 and 90 degrees, so dividing by it
    // keeps the quadrant atan2 finds.
    const double x = std::atan2(m(2, 1) / c, m(2, 2) / c);
    const double z = std::atan2(m(1, 0) / c, m(0, 0) / c);
    return QVector3D(float(x), float(y), float(z));
}

QVector3D quaternionToEuler(const QQuaternion& q)
{
    return rotationMatrixToEuler(quaternionToHomogeneousMatrix(q));
}

QQuaternion eulerDegreesToQuaternion(const QVector3D& degrees)
{
    // The rightmost factor acts first on a vector, hence x stands last.
    return QQuaternion::fromAxisAndAngle(0, 0, 1, degrees.z()) * QQuaternion::fromAxisAndAngle(0, 1, 0, degrees.y())
           * QQuaternion::fromAxisAndAngle(1, 0, 0, degrees.x());
}

QMatrix4x4 eulerDegreesToMatrix(const QVector3D& degrees)
{
    QMatrix4x4 m;
    // rotate() multiplies from the right, so calling z, y, x yields Rz * Ry * Rx.
    m.rotate(degrees.z(), 0, 0, 1);
    m.rotate(degrees.y(), 0, 1, 0);
    m.rotate(degrees.x(), 1, 0, 0);
    return m;
}

QMatrix4x4 eulerRadiansToMatrix(const QVector3D& radians)
{
    return eulerDegreesToMatrix(eulerRadiansToDegrees(radians));
}

QVector3D eulerRadiansToDegrees(const QVector3D& radians)
{
    return QVector3D(float(radiansToDegrees(radians.x())), float(radiansToDegrees(radians.y())),
                     float(radiansToDegrees(radians.z())));
}

double radiansToDegrees(double radians)
{
    return radians * 180.0 / kPi;
}

double degreesToRadians(double degrees)
{
    return degrees * kPi / 180.0;
}

QQuaternion snapEuler90(const QQuaternion& q)
{
    const QVector3D angles = quaternionToEuler(q);
    QVector3D degrees;
    // An angle of 50 degrees is 0.56 right angles and becomes 90; 40 degrees is 0.44 and becomes
    // 0.
    for (int a = 0; a < 3; ++a)
        degrees[a] = float(90.0 * std::round(double(angles[a]) / (kPi / 2)));
    return eulerDegreesToQuaternion(degrees);
}

} // namespace Velm
