/*
 * Maps fixed mouse and key bindings to movement modes and leaves the movement itself to the base
 * class. A press chooses the mode and records the starting rotation and cursor, moves go to the
 * base handler unless the orbit style is unsupported, and a release finishes. The wheel and the
 * two keys act at once, outside that sequence.
 */
#include "gl/VContextNavigation.h"

#include "gl/EulerAngles.h"
#include "gl/VCamera3D.h"
#include "gl/VKeyEvent.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace Velm {

VContextNavigation::VContextNavigation(QWidget* viewportWidget, VCamera3D* camera, QObject* parent)
    : VContextNavigation2(viewportWidget, camera, parent)
{
    // Set in the body because an inherited member cannot appear in the initialiser list.
    m_rotationStyle = StyleTrackball;
}

void VContextNavigation::onMousePress(QMouseEvent* event)
{
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    int mode = -1;
    // Exact comparison: an extra button or modifier, such as Alt+Shift, matches none of the first
    // three bindings.
    if (buttons == Qt::MiddleButton && modifiers == Qt::AltModifier)
        mode = ModePan;
    else if (buttons == Qt::RightButton && modifiers == Qt::AltModifier)
        mode = ModeZoom;
    else if (buttons == Qt::LeftButton && modifiers == Qt::AltModifier)
        mode = ModeOrbit;
    else if (buttons == Qt::LeftButton && (modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier)
             && m_rotationStyle == StyleTurntable)
        mode = ModeRoll;
    // An unmatched press, such as a second button during a drag, leaves the running mode as it is.
    if (mode < 0)
        return;
    m_mode = mode;
    // The movement starts from the camera's present rotation, and the first move is measured from
    // the cursor position stored below.
    m_workingRotation = m_camera->rotation();
    m_lastNdc = ndcOf(eventCursor(event));
}

void VContextNavigation::onMouseMove(QMouseEvent* event)
{
    // Orbiting knows the turntable and the trackball only.
    if (m_mode == ModeOrbit && m_rotationStyle != StyleTurntable && m_rotationStyle != StyleTrackball)
        return;
    VContextNavigation2::onMouseMove(event);
}

void VContextNavigation::onMouseRelease(QMouseEvent*)
{
    finishMovement();
}

void VContextNavigation::onLeave(QEvent* event)
{
    // Calls VContext directly, so nothing VContextNavigation2 may do on leaving runs here.
    VContext::onLeave(event);
}

void VContextNavigation::onWheel(QWheelEvent* event)
{
    // One notch (+120) brings the camera 12 % closer.
    zoomBy(-float(event->angleDelta().y()));
    // A wheel step has no release to end it, so each event reports completion itself.
    emit cameraFinishedMovement();
}

bool VContextNavigation::handleKey(int key)
{
    if (key == Qt::Key_F) {
        requestFitToView();
        return true;
    }
    // During a drag S is refused, so it cannot overwrite the rotation the drag is working on.
    if (key == Qt::Key_S && m_mode == ModeIdle) {
        m_workingRotation = snapEuler90(m_workingRotation);
        applyWorkingRotation();
        return true;
    }
    return false;
}

void VContextNavigation::onKeyPress(QKeyEvent* event)
{
    if (handleKey(event->key()))
        event->accept();
    else
        event->ignore();
}

void VContextNavigation::onKeyPressOver(VKeyEvent* event)
{
    // Unlike in onKeyPress, an unused key leaves the accepted flag as it arrived.
    if (handleKey(event->key()))
        event->accept();
}

} // namespace Velm
