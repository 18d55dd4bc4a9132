#pragma once
// Pan and zoom of the 2D texture view: a left or right drag pans (Alt+right
// too), Control+right drag zooms about the press point (right or down zooms
// in), the wheel zooms about the cursor (a notch of +120 multiplies the zoom
// by 1.12, -120 by 0.88) unless a modifier or a button is held. The zoom
// never falls below minZoom(); the image point under the anchor stays put.
// Leaving the widget does not end a drag; any release does.
//
// Ownership: borrows the widget and the camera. Threads: GUI thread. No
// signals: the widget is repainted after every change.
#include "gl/VContext.h"
#include "gl/VMouseBinding.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QVector>

namespace Velm {

class VCamera2D;

class VContextNavigation2DZBrush : public VContext
{
    Q_OBJECT
public:
    enum Mode
    {
        ModeIdle = 0,
        ModePan = 1,
        ModeZoom = 2
    };

    VContextNavigation2DZBrush(QWidget* viewportWidget, VCamera2D* camera, QObject* parent = nullptr);
    ~VContextNavigation2DZBrush() override;

    VCamera2D* camera() const { return m_camera; }
    int mode() const { return m_mode; }
    bool setMode(int mode);
    float minZoom() const { return m_minZoom; }

    // Multiplies the zoom by 1 + amount / 1000 (not below minZoom), keeping
    // the world point under the anchor pixel in place.
    void zoomBy(const QPoint& anchor, float amount);
    void resetView();

    void onMousePress(QMouseEvent* event) override;
    void onMouseMove(QMouseEvent* event) override;
    void onMouseRelease(QMouseEvent* event) override;
    void onWheel(QWheelEvent* event) override;

private:
    QSize viewportSize() const;
    void repaint();

    QVector<VMouseBinding> m_bindings;
    VCamera2D* m_camera = nullptr;
    int m_mode = ModeIdle;
    QPointF m_lastNdc;
    QPoint m_lastPixel;
    QPoint m_pressPixel;
    float m_minZoom = 0.01f;
    bool m_zoomAboutAnchor = true;
};

} // namespace Velm
