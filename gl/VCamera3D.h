#pragma once
// The orbit camera of every 3D viewport: a pivot it looks at, an eye offset
// from the pivot in the camera's rotated frame (translation.z is the distance)
// and a rotation. The field of view belongs to the smaller side of the
// viewport (with the default reference aspect 1); fitToBox frames a box's
// bounding sphere in the smaller of the two angles. Also the ray and
// projection helpers that picking and panning use.
//
// A plain value: the shell makes one, every page viewport holds its own copy
// (copy constructor). Setters store and notify nobody; whoever moves the
// camera repaints the viewport. Any thread may use its own copy; no failure
// modes (a singular matrix gives zero rays).
#include "gl/VCamera.h"

#include <QPoint>
#include <QPointF>
#include <QQuaternion>
#include <QSize>
#include <QVector3D>
#include <QVector4D>
#include <QVector>

namespace Velm {

class VBoundingBox;

class VCamera3D : public VCamera
{
public:
    VCamera3D() = default;
    VCamera3D(float fov, const QVector3D& translation, const QVector3D& pivot, int perspective, float nearPlane,
              float farPlane);
    VCamera3D(const VCamera3D&) = default;
    VCamera3D& operator=(const VCamera3D&) = default;
    ~VCamera3D() override;

    QMatrix4x4 viewMatrix() const override;
    QMatrix4x4 projectionMatrix(int width, int height) const override;
    float nearPlane() const override { return m_nearPlane; }
    float farPlane() const override { return m_farPlane; }

    QMatrix4x4 projectionForAspect(double aspect) const;
    // Both hold the vertical angle whatever the aspect; nothing draws with them.
    QMatrix4x4 perspectiveMatrixVerticalFov(double aspect) const;
    QMatrix4x4 orthographicMatrixVerticalFov(double aspect) const;
    // Pivot, then rotation as stored, then translation; position() is the eye.
    QMatrix4x4 cameraMatrix() const;
    QVector3D position() const;

    float fov() const { return m_fov; }
    void setFov(float degrees) { m_fov = degrees; }
    void setNearPlane(float distance) { m_nearPlane = distance; }
    void setFarPlane(float distance) { m_farPlane = distance; }
    float referenceAspect() const { return m_referenceAspect; }
    void setReferenceAspect(float aspect) { m_referenceAspect = aspect; }
    bool isPerspective() const { return m_perspective != 0; }
    void setPerspective(int perspective) { m_perspective = perspective; }

    QVector3D pivot() const { return m_pivot; }
    void setPivot(const QVector3D& pivot) { m_pivot = pivot; }
    QVector3D translation() const { return m_translation; }
    void setTranslation(const QVector3D& translation) { m_translation = translation; }
    QQuaternion rotation() const { return m_rotation; }
    void setRotation(const QQuaternion& rotation) { m_rotation = rotation; }

    // The stored angle taken as the vertical one, in radians or degrees.
    double horizontalFov(const QSize& viewport) const;
    double horizontalFovDegrees(const QSize& viewport) const;
    // Pivot = box centre; distance so that the box's bounding sphere fits the
    // smaller angle (the vertical one when the viewport has no width), never
    // below minimumDistance(). translation.x, .y and the rotation stay.
    void fitToBox(const VBoundingBox& box, const QSize& viewport);
    // The closest the eye may come to the pivot: the near plane, at least 1e-6.
    float minimumDistance() const;
    float pixelSizeAtPivot(int viewportHeight) const;
    // Turns towards point without moving the eye; point becomes the pivot.
    void lookAt(const QVector3D& point, const QVector3D& up);

    // World ray from the near plane (origin) to the far plane (origin + direction).
    void rayFromNdc(QPointF ndc, const QSize& viewport, QVector3D* origin, QVector3D* direction) const;
    void rayFromPixel(QPoint pixel, const QSize& viewport, QVector3D* origin, QVector3D* direction) const;
    // View-space point on the plane z = -depth that projects to ndc.
    QVector3D viewPointAtDepth(QPointF ndc, float depth, const QSize& viewport) const;
    // pixels must already hold one entry per point.
    void projectPointsToPixels(const QVector<QVector3D>& points, const QMatrix4x4& model, const QSize& viewport,
                               QVector<QPoint>& pixels) const;
    // Uniform scale making one model unit span `pixels` pixels at the model origin's depth.
    static QMatrix4x4 screenScaleMatrix(const QMatrix4x4& modelView, const QMatrix4x4& projection,
                                        const QSize& viewport, float pixels);

private:
    float m_fov = 45.0f;
    float m_nearPlane = 0.01f;
    float m_farPlane = 100.0f;
    float m_referenceAspect = 1.0f;
    int m_perspective = 1;
    QVector3D m_pivot;
    QVector3D m_translation;
    QQuaternion m_rotation;
};

// Ray through ndc from the near plane to the far plane of projection * view.
void unprojectRay(QPointF ndc, const QMatrix4x4& projection, const QMatrix4x4& view, QVector3D* origin,
                  QVector3D* direction);
void unprojectRayFromPixel(QPoint pixel, const QSize& viewport, const QMatrix4x4& projection, const QMatrix4x4& view,
                           QVector3D* origin, QVector3D* direction);
QVector3D homogeneousToVector3D(const QVector4D& point);

} // namespace Velm
