/*
 * Turns a cursor pixel into a mesh hit, and mesh points into window pixels that can be tested
 * against the cursor. For a mesh hit, the camera's ray is carried into model space and handed to
 * the tracer. For markers, projectPointsToWindow runs first and its list goes to pointUnderCursor;
 * it keeps one entry per input point, so the returned index also fits the original list. Nothing
 * is stored between calls.
 */
#include "gl/SurfacePicking.h"

#include "gl/VCamera3D.h"
#include "spatial/VRayTracer.h"

#include <cfloat>
#include <cmath>

namespace Velm {

void cursorRayInModelSpace(const QPoint& cursor, const QMatrix4x4& modelMatrix, const VCamera3D* camera,
                           const QSize& viewport, QVector3D* origin, QVector3D* direction)
{
    QVector3D o, d;
    camera->rayFromPixel(cursor, viewport, &o, &d);
    const QMatrix4x4 inverse = modelMatrix.inverted();
    // map() divides by w for a projective matrix.
    const QVector3D start = inverse.map(o);
    // Mapping both ends keeps the matrix's translation out of the difference. With a model scale
    // of 2, a world ray 10 long becomes 5 long here, so a caller that needs unit length must
    // normalise.
    const QVector3D end = inverse.map(o + d);
    if (origin)
        *origin = start;
    if (direction)
        *direction = end - start;
}

bool pickPointOnTriangle(const QPoint& cursor, const QMatrix4x4& modelMatrix, const VRayTracer* tracer,
                         const VCamera3D* camera, const QSize& viewport, VPointOnTriangle* hit)
{
    if (!tracer || !camera || !hit)
        return false;
    QVector3D origin, direction;
    cursorRayInModelSpace(cursor, modelMatrix, camera, viewport, &origin, &direction);
    int triangle = -1;
    float distance = FLT_MAX, u = 0.0f, v = 0.0f;
    // u = 0.2 and v = 0.3 give weights 0.5 for corner 0 and 0.2 for corner 1; corner 2 keeps the
    // remaining 0.3.
    if (!tracer->intersect(origin, direction.normalized(), 0.0f, FLT_MAX, 2, &triangle, &distance, &u, &v, nullptr))
        return false;
    *hit = VPointOnTriangle(triangle, 1.0f - u - v, u);
    return true;
}

bool pickPointOnTriangle(const QPoint& cursor, const QMatrix4x4& modelMatrix, const VRayTracer* tracer,
                         const VCamera3D* camera, const QSize& viewport, VPointOnTriangle& hit)
{
    return pickPointOnTriangle(cursor, modelMatrix, tracer, camera, viewport, &hit);
}

QVector<QVector3D> projectPointsToWindow(const QVector<QVector3D>& points, const QMatrix4x4& modelMatrix,
                                         const VCamera3D* camera, const QSize& viewport)
{
    QVector<QVector3D> result;
    if (!camera)
        return result;
    const QMatrix4x4 m =
        camera->projectionMatrix(viewport.width(), viewport.height()) * camera->viewMatrix() * modelMatrix;
    result.reserve(points.size());
    for (const QVector3D& p : points) {
        const QVector4D clip = m * QVector4D(p, 1.0f);
        const float x = clip.x() / clip.w(), y = clip.y() / clip.w();
        // NDC y runs upwards and window rows downwards, hence 1 - y: in an 800 x 600 viewport NDC
        // (0.5, 0.5) becomes pixel (600, 150).
        result << QVector3D(std::floor((x + 1.0f) * 0.5f * viewport.width()),
                            std::floor(0.5f * (1.0f - y) * viewport.height()), clip.z() / clip.w());
    }
    return result;
}

int pointUnderCursor(const QPoint& cursor, const QVector<QVector3D>& windowPoints, float radiusSquared)
{
    int best = -1;
    float bestDepth = 0.0f;
    for (int i = 0; i < windowPoints.size(); ++i) {
        const QVector3D& p = windowPoints[i];
        // A marker at the eye plane projects to no number or far off screen:
        // whole pixels are taken in double, where that cannot overflow.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        const double dx = std::trunc(double(p.x())) - cursor.x();
        const double dy = std::trunc(double(p.y())) - cursor.y();
        // Inclusive limit without a square root: a radiusSquared of 25 still accepts an offset of
        // (3, 4).
        if (dx * dx + dy * dy > double(radiusSquared))
            continue;
        // best < 0 admits the first candidate whatever its depth, so the initial bestDepth is
        // never compared.
        if (best < 0 || p.z() <= bestDepth) {
            best = i;
            bestDepth = p.z();
        }
    }
    return best;
}

} // namespace Velm
