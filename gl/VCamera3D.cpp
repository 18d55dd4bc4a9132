/*
 * Builds view and projection matrices from a pivot, a rotation and an offset, and inverts them to
 * turn pixels back into rays. viewMatrix undoes cameraMatrix step by step, and the projection
 * takes its window size from the field of view at the near plane or, without perspective, at the
 * pivot distance. The ray methods feed both matrices to unprojectRay, which returns the segment
 * between the clip planes. fitToBox and lookAt rewrite the stored pivot and offset, so matrices
 * fetched earlier go stale.
 */
#include "gl/VCamera3D.h"

#include "bounds/VBoundingBox.h"
#include "gl/ScreenProjection.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace Velm {

namespace {

struct Extents
{
    float left, right, bottom, top;
};

// The reference aspect decides which side holds the angle: at and below it
// the horizontal extent stays, above it the vertical one.
Extents frustumExtents(double aspect, double referenceAspect, double t)
{
    double right, top;
    // With reference aspect 1 and t = 0.4, aspect 0.5 gives right 0.4 and top 0.8, while aspect 2
    // gives top 0.4 and right 0.8.
    if (referenceAspect >= aspect) {
        right = referenceAspect * t;
        top = right / aspect;
    } else {
        top = t;
        right = aspect * t;
    }
    return Extents{float(-right), float(right), float(-top), float(top)};
}

double halfAngleTangent(float fovDegrees)
{
    return std::tan(qDegreesToRadians(double(fovDegrees)) / 2.0);
}

} // namespace

VCamera3D::VCamera3D(float fov, const QVector3D& translation, const QVector3D& pivot, int perspective, float nearPlane,
                     float farPlane)
    : m_fov(fov), m_nearPlane(nearPlane), m_farPlane(farPlane), m_perspective(perspective), m_pivot(pivot),
      m_translation(translation)
{}

VCamera3D::~VCamera3D() = default;

QMatrix4x4 VCamera3D::viewMatrix() const
{
    QMatrix4x4 m;
    m.translate(-m_translation);
    // The conjugate is the inverse only for a unit quaternion, so the rotation is normalised
    // first; a drifted length would otherwise scale the view.
    m.rotate(m_rotation.normalized().conjugated());
    m.translate(-m_pivot);
    return m;
}

QMatrix4x4 VCamera3D::projectionMatrix(int width, int height) const
{
    const double aspect = height == 0 ? double(width) : double(width) / double(height);
    return projectionForAspect(aspect);
}

QMatrix4x4 VCamera3D::projectionForAspect(double aspect) const
{
    // Perspective measures the window on the near plane. The orthographic window is measured at
    // the pivot distance, so the pivot plane keeps its size when the projection is switched, and
    // moving the eye closer still magnifies.
    const double d = isPerspective() ? double(m_nearPlane) : double(m_translation.z());
    const Extents e = frustumExtents(aspect, m_referenceAspect, halfAngleTangent(m_fov) * d);
    QMatrix4x4 m;
    if (isPerspective())
        m.frustum(e.left, e.right, e.bottom, e.top, m_nearPlane, m_farPlane);
    else
        m.ortho(e.left, e.right, e.bottom, e.top, m_nearPlane, m_farPlane);
    return m;
}

QMatrix4x4 VCamera3D::perspectiveMatrixVerticalFov(double aspect) const
{
    const double top = halfAngleTangent(m_fov) * m_nearPlane;
    QMatrix4x4 m;
    m.frustum(float(-aspect * top), float(aspect * top), float(-top), float(top), m_nearPlane, m_farPlane);
    return m;
}

QMatrix4x4 VCamera3D::orthographicMatrixVerticalFov(double aspect) const
{
    const double top = halfAngleTangent(m_fov) * m_translation.z();
    QMatrix4x4 m;
    m.ortho(float(-aspect * top), float(aspect * top), float(-top), float(top), m_nearPlane, m_farPlane);
    return m;
}

QMatrix4x4 VCamera3D::cameraMatrix() const
{
    QMatrix4x4 m;
    m.translate(m_pivot);
    m.rotate(m_rotation);
    m.translate(m_translation);
    return m;
}

QVector3D VCamera3D::position() const
{
    // The eye is the origin of camera space: pivot (1, 0, 0), no rotation and translation (0, 0,
    // 5) give (1, 0, 5).
    return cameraMatrix().map(QVector3D());
}

double VCamera3D::horizontalFov(const QSize& viewport) const
{
    const double aspect =
        viewport.height() == 0 ? double(viewport.width()) : double(viewport.width()) / double(viewport.height());
    // The aspect scales the tangent, not the angle: 90 degrees at aspect 2 gives about 127
    // degrees, not 180.
    return 2.0 * std::atan(halfAngleTangent(m_fov) * aspect);
}

double VCamera3D::horizontalFovDegrees(const QSize& viewport) const
{
    return qRadiansToDegrees(horizontalFov(viewport));
}

float VCamera3D::minimumDistance() const
{
    // A positive floor is needed even with a zero near plane, because the orthographic window
    // would collapse at distance zero.
    return std::max(m_nearPlane, 1e-6f);
}

void VCamera3D::fitToBox(const VBoundingBox& box, const QSize& viewport)
{
    // A viewport without width has no horizontal angle: the vertical one frames.
    const double vertical = qDegreesToRadians(double(m_fov));
    const double horizontal = horizontalFov(viewport);
    const double angle = horizontal > 0.0 ? std::min(horizontal, vertical) : vertical;
    m_pivot = box.center();
    // Half the diagonal is the sphere's radius. The sine is used because the edge rays of the view
    // touch the sphere: radius 1 at 60 degrees needs distance 2, where a tangent would give 1.73
    // and cut the sphere.
    const double distance = 0.5 * double(box.size().length()) / std::sin(angle / 2.0);
    // A box without extent still leaves the eye in front of the pivot.
    m_translation.setZ(distance >= double(minimumDistance()) ? float(distance) : minimumDistance());
}

float VCamera3D::pixelSizeAtPivot(int viewportHeight) const
{
    // Visible height at the pivot divided by the rows: 90 degrees, distance 5 and 100 rows give
    // 0.1 world units per pixel.
    return float(2.0 * m_translation.z() * halfAngleTangent(m_fov) / viewportHeight);
}

void VCamera3D::lookAt(const QVector3D& point, const QVector3D& up)
{
    const QVector3D v = viewMatrix().map(point);
    // fromDirection turns the +z axis while the camera looks along -z, hence the negated vector. v
    // must be taken before the fields below change, since viewMatrix reads them.
    const QQuaternion r = QQuaternion::fromDirection(-v, up);
    m_rotation = m_rotation * r;
    m_pivot = point;
    // The inverse of r brings v onto the -z axis, so the offset becomes (0, 0, distance to point).
    // Measured from the new pivot, that is the old eye position.
    m_translation = -(r.inverted().rotatedVector(v));
}

void VCamera3D::rayFromNdc(QPointF ndc, const QSize& viewport, QVector3D* origin, QVector3D* direction) const
{
    unprojectRay(ndc, projectionMatrix(viewport.width(), viewport.height()), viewMatrix(), origin, direction);
}

void VCamera3D::rayFromPixel(QPoint pixel, const QSize& viewport, QVector3D* origin, QVector3D* direction) const
{
    unprojectRayFromPixel(pixel, viewport, projectionMatrix(viewport.width(), viewport.height()), viewMatrix(), origin,
                          direction);
}

QVector3D VCamera3D::viewPointAtDepth(QPointF ndc, float depth, const QSize& viewport) const
{
    const QMatrix4x4 p = projectionMatrix(viewport.width(), viewport.height());
    // Depth alone fixes clip z and w for these symmetric projections, so a point on the axis
    // supplies them. Multiplying ndc by w then undoes the perspective division before the inverse
    // is applied.
    const QVector4D onPlane(0, 0, -depth, 1);
    const float w = QVector4D::dotProduct(p.row(3), onPlane);
    const float zc = QVector4D::dotProduct(p.row(2), onPlane);
    const QVector4D v = p.inverted() * QVector4D(float(ndc.x()) * w, float(ndc.y()) * w, zc, w);
    return v.toVector3D();
}

void VCamera3D::projectPointsToPixels(const QVector<QVector3D>& points, const QMatrix4x4& model, const QSize& viewport,
                                      QVector<QPoint>& pixels) const
{
    const QMatrix4x4 m = projectionMatrix(viewport.width(), viewport.height()) * viewMatrix() * model;
    // The shorter list sets the count; surplus pixel entries keep their old values.
    const int n = std::min(points.size(), pixels.size());
    for (int i = 0; i < n; ++i) {
        const QVector4D clip = m * QVector4D(points[i], 1.0f);
        pixels[i] = QPoint(int(std::floor((clip.x() / clip.w() + 1.0f) * 0.5f * viewport.width())),
                           int(std::floor((1.0f - clip.y() / clip.w()) * 0.5f * viewport.height())));
    }
}

QMatrix4x4 VCamera3D::screenScaleMatrix(const QMatrix4x4& modelView, const QMatrix4x4& projection,
                                        const QSize& viewport, float pixels)
{
    const QVector4D origin = modelView * QVector4D(0, 0, 0, 1);
    QVector4D clip = projection * origin;
    // x = w is the right edge of the window at the origin's depth. Taken back to view space it
    // gives half the visible width, and s the whole.
    clip.setX(clip.w());
    const QVector4D border = projection.inverted() * clip;
    const double s = 2.0 * std::abs(double(border.x()));
    QMatrix4x4 m;
    // An origin in the eye plane or a viewport without width gives no usable ratio, so the result
    // stays the identity.
    if (s < 1e-6 || viewport.width() / s < 1e-6)
        return m;
    // With s = 4 and a width of 800 pixels, one unit spans 200 pixels, so a request for 50 pixels
    // scales by 0.25.
    m.scale(float(pixels / (viewport.width() / s)));
    return m;
}

void unprojectRay(QPointF ndc, const QMatrix4x4& projection, const QMatrix4x4& view, QVector3D* origin,
                  QVector3D* direction)
{
    const QMatrix4x4 m = (projection * view).inverted();
    const QVector3D nearPoint = homogeneousToVector3D(m * QVector4D(float(ndc.x()), float(ndc.y()), -1, 1));
    const QVector3D farPoint = homogeneousToVector3D(m * QVector4D(float(ndc.x()), float(ndc.y()), 1, 1));
    // Either output may be null when the caller needs only the other.
    if (origin)
        *origin = nearPoint;
    if (direction)
        *direction = farPoint - nearPoint;
}

void unprojectRayFromPixel(QPoint pixel, const QSize& viewport, const QMatrix4x4& projection, const QMatrix4x4& view,
                           QVector3D* origin, QVector3D* direction)
{
    unprojectRay(pixelToNdc(pixel, viewport), projection, view, origin, direction);
}

QVector3D homogeneousToVector3D(const QVector4D& point)
{
    return QVector3D(point.x() / point.w(), point.y() / point.w(), point.z() / point.w());
}

} // namespace Velm
