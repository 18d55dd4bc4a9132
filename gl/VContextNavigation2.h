#pragma once
// Mouse navigation of one 3D viewport's orbit camera: orbit, pan, zoom, roll
// and orbit with snapping, optionally around a rotation centre other than the
// pivot. A table of press bindings picks the movement (right button orbits,
// Alt+right pans, Control+right zooms); it lasts until a button is released
// or the cursor leaves the widget. Key F asks the page to fit the view
// (fitToViewPressed); key S while idle snaps the rotation to the nearest
// 45-degree orientation. Every camera change emits cameraMoved, the end of a
// movement cameraFinishedMovement; setCameraState (synchronised views)
// emits nothing.
//
// Zoom keeps the pivot distance positive: one step scales the distance by at
// least kMinZoomStepFactor, and the distance never falls below the camera's
// near distance.
//
// Ownership: borrows the widget and the camera. Threads: GUI thread.
#include "gl/VContext.h"
#include "gl/VMouseBinding.h"

#include <QPoint>
#include <QPointF>
#include <QQuaternion>
#include <QSize>
#include <QVector3D>
#include <QVector>

namespace Velm {

class VCamera3D;

class VContextNavigation2 : public VContext
{
    Q_OBJECT
public:
    enum Mode
    {
        ModeIdle = 0,
        ModePan = 1,
        ModeZoom = 2,
        ModeOrbit = 3,
        ModeRoll = 4,
        ModeOrbitSnap = 5
    };
    enum RotationStyle
    {
        StyleTurntable = 0,
        StyleTrackball = 1,
        StyleArcball = 2,
        StyleFree = 3
    };
    static constexpr float kMinZoomStepFactor = 0.1f;

    VContextNavigation2(QWidget* viewportWidget, VCamera3D* camera, QObject* parent = nullptr);
    ~VContextNavigation2() override;

    VCamera3D* camera() const { return m_camera; }
    int mode() const { return m_mode; }
    const QVector<VMouseBinding>& bindings() const { return m_bindings; }

    void setRotationCenter(const QVector3D& point);
    void clearRotationCenter();
    bool hasRotationCenter() const { return m_hasRotationCenter; }
    QVector3D rotationCenter() const { return m_rotationCenter; }
    void setRotationStyle(int style) { m_rotationStyle = style; }
    int rotationStyle() const { return m_rotationStyle; }

    QVector3D cameraPivot() const;
    QVector3D cameraTranslation() const;
    QQuaternion cameraRotation() const;
    // Copies another view's camera: no cameraMoved; the next drag and the S
    // key start from the new rotation.
    void setCameraState(const QVector3D& translation, const QVector3D& pivot, const QQuaternion& rotation);
    void setCameraPivot(const QVector3D& pivot);
    void setCameraTranslation(const QVector3D& translation);
    void setCameraRotation(const QQuaternion& rotation);

    QQuaternion workingRotation() const { return m_workingRotation; }
    QQuaternion pressRotation() const { return m_pressRotation; }

    // False when mode is already current; otherwise optionally takes the
    // camera's rotation as the working rotation and switches.
    bool setMode(int mode, bool takeCameraRotation);
    void applyWorkingRotation();
    void rotateStep(const QPoint& cursor);
    void finishMovement();
    // Multiplies the pivot distance by 1 + amount / 1000, kept positive.
    void zoomBy(float amount);

    static QQuaternion snapRotation(const QQuaternion& rotation);

signals:
    void cameraMoved();
    void cameraFinishedMovement();
    void fitToViewPressed();

public slots:
    void onLeave(QEvent* event) override;
    void onMousePress(QMouseEvent* event) override;
    void onMouseMove(QMouseEvent* event) override;
    void onMouseRelease(QMouseEvent* event) override;
    void onMouseDoubleClick(QMouseEvent* event) override;
    void onKeyPress(QKeyEvent* event) override;
    void onKeyRelease(QKeyEvent* event) override;
    virtual void requestFitToView();

protected:
    QSize viewportSize() const;
    QPointF ndcOf(const QPoint& cursor) const;
    void repaint();
    void panStep(const QPoint& cursor);
    void zoomStep(const QPoint& cursor);
    void rollStep(const QPoint& cursor);
    // Keeps the rotation centre in place on screen while the camera turns by
    // newRotation * conjugate(oldRotation).
    void turnAboutRotationCenter(const QQuaternion& newRotation, const QQuaternion& oldRotation);

    QVector<VMouseBinding> m_bindings;
    VCamera3D* m_camera = nullptr;
    int m_mode = ModeIdle;
    int m_rotationStyle = StyleArcball;
    bool m_hasRotationCenter = false;
    QVector3D m_rotationCenter;
    QQuaternion m_workingRotation;
    QQuaternion m_pressRotation;
    bool m_pressMissedSurface = true;
    QPointF m_lastNdc;
    QPoint m_pressPixel;
};

// Cursor of a mouse event as whole pixels.
QPoint eventCursor(const QMouseEvent* event);

} // namespace Velm
