/*
 * Turns mouse and key events into changes of a borrowed 3D camera. A press picks a mode and
 * records the start pixel, NDC position and rotation; moves go by mode to a step method that
 * changes the camera, signals and repaints; a release or leave returns to idle. The working
 * rotation carries the orientation from step to step, so it is taken from the camera again when a
 * movement starts or ends. Steps measure from the previous cursor position, except the arcball,
 * which measures from the press.
 */
#include "gl/VContextNavigation2.h"

#include "gl/ScreenProjection.h"
#include "gl/VCamera3D.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace Velm {

namespace {

// Snaps one quaternion component to 0, 0.7071 or 1, keeping its sign, by counting its arcsine in
// steps of 22.5 degrees. 0.3 is 17.5 degrees, step 0, and gives 0; 0.5 is 30 degrees, step 1, and
// gives 0.7071; 0.95 is 71.8 degrees, step 3, and gives 1.
float snapComponent(float value)
{
    // The clamp keeps a component that rounding pushed just past 1 from making the arcsine NaN.
    const double a = std::asin(qBound(-1.0, double(value), 1.0)) * 57.29578 / 22.5;
    const double k = std::floor(std::abs(a));
    const float sign = a < 0 ? -1.0f : 1.0f;
    if (k < 1)
        return 0.0f;
    if (k < 3)
        return sign * 0.70710678f;
    return sign;
}

// Puts a cursor position on the unit sphere. Positions outside the unit circle go to its rim,
// where the length is at least 1, so normalizing has no zero vector to deal with.
QVector3D lift(const QPointF& ndc)
{
    const float x = float(ndc.x()), y = float(ndc.y());
    const float r2 = x * x + y * y;
    if (r2 < 1.0f)
        return QVector3D(x, y, std::sqrt(1.0f - r2));
    return QVector3D(x, y, 0.0f).normalized();
}

} // namespace

QPoint eventCursor(const QMouseEvent* event)
{
    return QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

VContextNavigation2::VContextNavigation2(QWidget* viewportWidget, VCamera3D* camera, QObject* parent)
    : VContext(viewportWidget, parent), m_camera(camera)
{
    // The index in this table is the Mode value, so the order must follow the enum. The empty
    // entries hold the places of ModeIdle and ModeRoll; ModeOrbitSnap has no entry and is reached
    // through setMode.
    m_bindings << VMouseBinding() << VMouseBinding(Qt::AltModifier, Qt::RightButton)
               << VMouseBinding(Qt::ControlModifier, Qt::RightButton) << VMouseBinding(Qt::NoModifier, Qt::RightButton)
               << VMouseBinding();
    m_workingRotation = m_pressRotation = m_camera->rotation();
}

VContextNavigation2::~VContextNavigation2() = default;

void VContextNavigation2::setRotationCenter(const QVector3D& point)
{
    m_hasRotationCenter = true;
    m_rotationCenter = point;
}

// Only the flag is cleared: rotationCenter() still returns the old point, but turns no longer move
// the pivot.
void VContextNavigation2::clearRotationCenter()
{
    m_hasRotationCenter = false;
}

QVector3D VContextNavigation2::cameraPivot() const
{
    return m_camera->pivot();
}

QVector3D VContextNavigation2::cameraTranslation() const
{
    return m_camera->translation();
}

QQuaternion VContextNavigation2::cameraRotation() const
{
    return m_camera->rotation();
}

// The working and press rotations must follow the camera here, or the next step would start from
// the old orientation and jump back.
void VContextNavigation2::setCameraState(const QVector3D& translation, const QVector3D& pivot,
                                         const QQuaternion& rotation)
{
    m_camera->setTranslation(translation);
    m_camera->setPivot(pivot);
    m_camera->setRotation(rotation);
    m_workingRotation = m_pressRotation = rotation;
    repaint();
}

void VContextNavigation2::setCameraPivot(const QVector3D& pivot)
{
    m_camera->setPivot(pivot);
    repaint();
}

void VContextNavigation2::setCameraTranslation(const QVector3D& translation)
{
    m_camera->setTranslation(translation);
    repaint();
}

void VContextNavigation2::setCameraRotation(const QQuaternion& rotation)
{
    m_camera->setRotation(rotation);
    m_workingRotation = m_pressRotation = rotation;
    repaint();
}

// Leaves the press pixel, press rotation and last cursor position alone, so a mode switched in the
// middle of a drag carries on from the same start.
bool VContextNavigation2::setMode(int mode, bool takeCameraRotation)
{
    if (mode == m_mode)
        return false;
    if (takeCameraRotation)
        m_workingRotation = m_camera->rotation();
    m_mode = mode;
    return true;
}

// The camera is changed before the signal, so listeners read the new rotation. Callers that also
// move the pivot do so first, so that both are in place when cameraMoved goes out.
void VContextNavigation2::applyWorkingRotation()
{
    m_camera->setRotation(m_workingRotation);
    emit cameraMoved();
    repaint();
}

QSize VContextNavigation2::viewportSize() const
{
    return viewportWidget() ? viewportWidget()->size() : QSize();
}

QPointF VContextNavigation2::ndcOf(const QPoint& cursor) const
{
    return pixelToNdc(cursor, viewportSize());
}

void VContextNavigation2::repaint()
{
    if (viewportWidget())
        viewportWidget()->update();
}

// Turns the pivot about the rotation centre by the world-space difference of the two rotations.
// With the centre at the origin, the pivot at (1, 0, 0) and a difference of 90 degrees about z,
// the pivot goes to (0, 1, 0). The conjugate stands for the inverse, which holds for unit
// quaternions only. The rotation itself is left to the caller.
void VContextNavigation2::turnAboutRotationCenter(const QQuaternion& newRotation, const QQuaternion& oldRotation)
{
    if (!m_hasRotationCenter)
        return;
    const QQuaternion q = newRotation * oldRotation.conjugated();
    m_camera->setPivot(m_rotationCenter + q.rotatedVector(m_camera->pivot() - m_rotationCenter));
}

void VContextNavigation2::rotateStep(const QPoint& cursor)
{
    const QSize size = viewportSize();
    const QPointF ndc = ndcOf(cursor);
    const QQuaternion s = m_workingRotation;
    QQuaternion next = s;
    switch (m_rotationStyle) {
    case StyleTurntable:
    case StyleFree: {
        const QPoint p = ndcToPixel(m_lastNdc, size);
        // 0.3 degrees per pixel: a step of 10 pixels turns by 3 degrees.
        const QQuaternion qx = QQuaternion::fromAxisAndAngle(1, 0, 0, float(p.y() - cursor.y()) * 0.3f);
        const QQuaternion qy = QQuaternion::fromAxisAndAngle(0, 1, 0, float(p.x() - cursor.x()) * 0.3f);
        // A factor on the left turns about a world axis, one on the right about the camera's own
        // axis. The turntable thus keeps its sideways turn about world y, while the free style
        // takes both turns in the camera's frame.
        next = m_rotationStyle == StyleTurntable ? qy * s * qx : s * qy * qx;
        turnAboutRotationCenter(next, s);
        break;
    }
    case StyleTrackball: {
        const QVector3D p0 = lift(m_lastNdc), p1 = lift(ndc);
        QVector3D axis = QVector3D::crossProduct(p0, p1);
        // For two unit vectors the length of the cross product is the sine of the angle between
        // them. An unmoved cursor gives a zero axis and angle 0, which is the identity rotation.
        const float angle = float(qRadiansToDegrees(std::asin(qBound(-1.0f, axis.length(), 1.0f))));
        axis.normalize();
        next = s * QQuaternion::fromAxisAndAngle(axis, -angle);
        break;
    }
    case StyleArcball: {
        // The step starts from the press rotation, so moving back to the press pixel restores it.
        // The pivot already holds the earlier steps, so it must be turned only by the change from
        // the camera's present rotation.
        const QQuaternion before = m_camera->rotation();
        const QQuaternion inverse = before.inverted();
        QVector3D origin;
        m_camera->rayFromNdc(ndcOf(m_pressPixel), size, &origin, nullptr);
        // The ray origins are taken into the camera's frame because the turn is multiplied on the
        // right of the press rotation.
        const QVector3D a = inverse.rotatedVector(origin - m_camera->pivot());
        m_camera->rayFromNdc(ndc, size, &origin, nullptr);
        const QVector3D b = inverse.rotatedVector(origin - m_camera->pivot());
        const QVector3D axis = QVector3D::crossProduct(b, a).normalized();
        const QPointF delta = ndc - ndcOf(m_pressPixel);
        // 300 degrees per NDC unit: a drag of 0.1 turns by 30 degrees.
        const float angle = float(300.0 * std::sqrt(delta.x() * delta.x() + delta.y() * delta.y()));
        next = m_pressRotation * QQuaternion::fromAxisAndAngle(axis, angle);
        if (m_mode == ModeOrbitSnap)
            next = snapRotation(next);
        turnAboutRotationCenter(next, before);
        break;
    }
    default:
        break;
    }
    m_workingRotation = next;
    applyWorkingRotation();
    m_lastNdc = ndc;
}

// Unprojects the old and new cursor at the pivot's distance, so that what lies at that depth
// follows the cursor. The difference is in view coordinates, hence the rotation into world space;
// the pivot moves the opposite way.
void VContextNavigation2::panStep(const QPoint& cursor)
{
    const QSize size = viewportSize();
    const float d = m_camera->translation().z();
    const QPointF n = ndcOf(cursor);
    const QVector3D r0 = m_camera->viewPointAtDepth(m_lastNdc, d, size);
    const QVector3D r1 = m_camera->viewPointAtDepth(n, d, size);
    m_camera->setPivot(m_camera->pivot() - m_camera->rotation().rotatedVector(r1 - r0));
    emit cameraMoved();
    repaint();
    m_lastNdc = n;
}

void VContextNavigation2::zoomStep(const QPoint& cursor)
{
    const QPointF n = ndcOf(cursor);
    // zoomBy divides by 1000 again, so moving right by 0.1 gives -100 and scales the distance by
    // 0.9.
    const float amount = float((n.y() - m_lastNdc.y()) - (n.x() - m_lastNdc.x())) * 1000.0f;
    zoomBy(amount);
    m_lastNdc = n;
}

void VContextNavigation2::zoomBy(float amount)
{
    QVector3D t = m_camera->translation();
    // The order of the arguments matters: std::max returns its first one when the comparison
    // fails, so a NaN reaches the test below instead of becoming the smallest factor. An amount of
    // -950 would give 0.05 and is raised to 0.1.
    const float factor = std::max(1.0f + amount / 1000.0f, kMinZoomStepFactor);
    const float minimum = std::max(m_camera->nearPlane(), 1e-6f);
    const float distance = t.z() * factor;
    // A NaN distance (from a NaN amount) keeps the old one.
    if (!std::isnan(distance))
        t.setZ(std::max(distance, minimum));
    m_camera->setTranslation(t);
    emit cameraMoved();
    repaint();
}

// Turns about the view axis by 0.3 degrees per pixel, right and down added: 10 right and 5 down
// make 4.5 degrees.
void VContextNavigation2::rollStep(const QPoint& cursor)
{
    const QPoint p = ndcToPixel(m_lastNdc, viewportSize());
    const double angle = ((cursor.x() - p.x()) + (cursor.y() - p.y())) * 0.3;
    const QQuaternion s = m_workingRotation;
    const QQuaternion next = s * QQuaternion::fromAxisAndAngle(0, 0, 1, float(angle));
    turnAboutRotationCenter(next, s);
    m_workingRotation = next;
    applyWorkingRotation();
    m_lastNdc = ndcOf(cursor);
}

// A second call, such as a leave after the release, finds the idle mode and returns, so each
// movement reports its end once.
void VContextNavigation2::finishMovement()
{
    if (m_mode == ModeOrbit)
        applyWorkingRotation();
    if (m_mode == ModeIdle)
        return;
    m_workingRotation = m_camera->rotation();
    m_mode = ModeIdle;
    emit cameraFinishedMovement();
}

// Snaps the components one by one, then drops some so that the rest form a valid turn. (0.5, 0.5,
// 0.5, 0.5) becomes four times 0.7071; the vector part is 1.22 long, so w and then z are cleared,
// leaving (0, 0.7071, 0.7071, 0). A unit quaternion has a component of at least 0.5 in size, so
// the result is never all zero.
QQuaternion VContextNavigation2::snapRotation(const QQuaternion& rotation)
{
    float w = snapComponent(rotation.scalar());
    float x = snapComponent(rotation.x());
    float y = snapComponent(rotation.y());
    float z = snapComponent(rotation.z());
    const float vectorLength = QVector3D(x, y, z).length();
    if (vectorLength >= 1.0f && w != 0.0f)
        w = 0.0f;
    if (vectorLength > 1.0f && w == 0.0f)
        z = 0.0f;
    return QQuaternion(w, x, y, z).normalized();
}

// A press without a binding keeps the current mode but still restarts the drag from this cursor.
void VContextNavigation2::onMousePress(QMouseEvent* event)
{
    const QPoint cursor = eventCursor(event);
    const int index = findMouseBinding(m_bindings, int(event->modifiers()), int(event->buttons()));
    if (index >= 0 && index != m_mode) {
        m_workingRotation = m_camera->rotation();
        m_mode = index;
    }
    m_lastNdc = ndcOf(cursor);
    m_pressPixel = cursor;
    m_pressRotation = m_workingRotation;
    if (m_mode == ModeOrbit)
        m_workingRotation = m_camera->rotation();
}

void VContextNavigation2::onMouseMove(QMouseEvent* event)
{
    const QPoint cursor = eventCursor(event);
    switch (m_mode) {
    case ModePan:
        panStep(cursor);
        break;
    case ModeZoom:
        zoomStep(cursor);
        break;
    case ModeOrbit:
    case ModeOrbitSnap:
        rotateStep(cursor);
        break;
    case ModeRoll:
        rollStep(cursor);
        break;
    default:
        break;
    }
}

void VContextNavigation2::onMouseRelease(QMouseEvent*)
{
    finishMovement();
}

void VContextNavigation2::onLeave(QEvent*)
{
    finishMovement();
}

void VContextNavigation2::onMouseDoubleClick(QMouseEvent* event)
{
    event->ignore();
}

void VContextNavigation2::onKeyPress(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F) {
        requestFitToView();
        return;
    }
    // Only while idle, since an arcball drag would overwrite the snap from its press rotation at
    // the next move.
    if (event->key() == Qt::Key_S && m_mode == ModeIdle) {
        m_workingRotation = snapRotation(m_workingRotation);
        applyWorkingRotation();
        event->accept();
        return;
    }
    event->ignore();
}

void VContextNavigation2::onKeyRelease(QKeyEvent* event)
{
    event->ignore();
}

void VContextNavigation2::requestFitToView()
{
    emit fitToViewPressed();
}

} // namespace Velm
