/*
 * Builds the view and projection matrices of a flat camera from a centre and a zoom.
 */
#include "gl/VCamera2D.h"

#include <cmath>

namespace Velm {

VCamera2D::VCamera2D(const QPointF& center, float zoom) : m_center(center), m_zoom(zoom) {}

VCamera2D::~VCamera2D() = default;

QMatrix4x4 VCamera2D::viewMatrix() const
{
    QMatrix4x4 m;
    m.scale(m_zoom);
    // Acts on points before the scale does: with centre x 10 and zoom 2, world x 13 lands at 6.
    m.translate(-float(m_center.x()), -float(m_center.y()), 0.0f);
    return m;
}

QMatrix4x4 VCamera2D::projectionMatrix(int width, int height) const
{
    const double halfWidth = width / 2.0;
    const double halfHeight = height / 2.0;
    QMatrix4x4 m;
    // Width 5 gives -3 to 2, still 5 units, with the origin on a pixel border.
    m.ortho(float(-std::ceil(halfWidth)), float(std::floor(halfWidth)), float(-std::ceil(halfHeight)),
            float(std::floor(halfHeight)), nearPlane(), farPlane());
    return m;
}

} // namespace Velm
