#pragma once
// The earlier 3D navigation with fixed bindings: Alt+middle pans, Alt+right
// zooms, Alt+left orbits, Control+Alt+left rolls (turntable style only);
// the wheel zooms; F asks the page to fit the view; S while idle snaps the
// rotation's Euler angles to right angles. A movement lasts until a button is
// released (leaving the widget does not end it). The steps themselves are
// those of VContextNavigation2, on which it builds, with the trackball as its
// default style; orbit styles other than turntable and trackball do nothing.
// Nothing in the application constructs it; only VContextSelectPointOnTriangle2
// builds on it.
//
// Zoom keeps the pivot distance positive (one step scales it by at least
// kMinZoomStepFactor), where the plain formula could turn the camera round.
//
// Ownership: borrows the widget and the camera. Threads: GUI thread.
#include "gl/VContextNavigation2.h"

namespace Velm {

class VContextNavigation : public VContextNavigation2
{
    Q_OBJECT
public:
    VContextNavigation(QWidget* viewportWidget, VCamera3D* camera, QObject* parent = nullptr);

public slots:
    void onMousePress(QMouseEvent* event) override;
    void onMouseMove(QMouseEvent* event) override;
    void onMouseRelease(QMouseEvent* event) override;
    void onLeave(QEvent* event) override;
    void onWheel(QWheelEvent* event) override;
    void onKeyPress(QKeyEvent* event) override;
    void onKeyPressOver(VKeyEvent* event) override;

private:
    // F or S (while idle): true when the key was used.
    bool handleKey(int key);
};

} // namespace Velm
