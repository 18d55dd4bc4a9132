#pragma once
// Euler angles of rotations for the older navigation context's snapping:
// R = Rz * Ry * Rx (rotate about x first), angles (x, y, z). Pure functions;
// any thread. Nothing in the application's flows uses them.
#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector3D>

namespace Velm {

// The homogeneous rotation matrix of q (exact for a unit q, scaled by |q|^2
// otherwise).
QMatrix4x4 quaternionToHomogeneousMatrix(const QQuaternion& q);
// The unit-quaternion form (1 - 2(y^2 + z^2) ...).
QMatrix4x4 quaternionToRotationMatrix(const QQuaternion& q);
// Angles in radians of R = Rz * Ry * Rx; at y = +-90 degrees z is 0.
QVector3D rotationMatrixToEuler(const QMatrix4x4& m);
QVector3D quaternionToEuler(const QQuaternion& q);
QQuaternion eulerDegreesToQuaternion(const QVector3D& degrees);
QMatrix4x4 eulerDegreesToMatrix(const QVector3D& degrees);
QMatrix4x4 eulerRadiansToMatrix(const QVector3D& radians);
QVector3D eulerRadiansToDegrees(const QVector3D& radians);
double radiansToDegrees(double radians);
double degreesToRadians(double degrees);

// Each Euler angle rounded to the nearest right angle (halves away from zero).
QQuaternion snapEuler90(const QQuaternion& q);

} // namespace Velm
