#pragma once
// The camera of the 2D texture view: a world point shown at the viewport
// centre and a zoom in pixels per world unit, y upwards. The projection keeps
// whole-pixel extents for odd sizes, so one world unit is exactly `zoom`
// pixels. A plain value owned by the page that shows the view; setters
// notify nobody (the navigation context repaints). No failure modes.
#include "gl/VCamera.h"

#include <QPointF>

namespace Velm {

class VCamera2D : public VCamera
{
public:
    explicit VCamera2D(const QPointF& center = QPointF(), float zoom = 1.0f);
    ~VCamera2D() override;

    QMatrix4x4 viewMatrix() const override;
    QMatrix4x4 projectionMatrix(int width, int height) const override;
    float nearPlane() const override { return 0.0f; }
    float farPlane() const override { return 1.0f; }

    QPointF center() const { return m_center; }
    void setCenter(const QPointF& center) { m_center = center; }
    float zoom() const { return m_zoom; }
    void setZoom(float zoom) { m_zoom = zoom; }

private:
    QPointF m_center;
    float m_zoom = 1.0f;
};

} // namespace Velm
