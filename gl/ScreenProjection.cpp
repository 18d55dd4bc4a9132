/*
 * Maps between pixels, NDC and view space by plain arithmetic, without state.
 */
#include "gl/ScreenProjection.h"

#include <cmath>

namespace Velm {

QPointF pixelToNdc(QPoint pixel, QSize size)
{
    // The half pixel aims at the centre: in a 100-pixel width, pixel 0 gives -0.99, which
    // ndcToPixel turns into 0.5 and truncates to 0.
    const float x = (float(pixel.x()) + 0.5f) * 2.0f / float(size.width()) - 1.0f;
    const float y = 2.0f * (1.0f - (float(pixel.y()) + 0.5f) / float(size.height())) - 1.0f;
    return QPointF(double(x), double(y));
}

QPoint ndcToPixel(QPointF ndc, QSize size)
{
    const double x = (1.0 + ndc.x()) * 0.5 * size.width();
    const double y = (1.0 - (ndc.y() + 1.0) * 0.5) * size.height();
    return QPoint(int(std::trunc(x)), int(std::trunc(y)));
}

QPointF clipToNdc(QVector4D clip)
{
    return QPointF(double(clip.x() / clip.w()), double(clip.y() / clip.w()));
}

QVector3D unproject(QPointF ndc, float depth, const QMatrix4x4& matrix, bool* ok)
{
    bool invertible = false;
    const QMatrix4x4 inverse = matrix.inverted(&invertible);
    if (ok)
        *ok = invertible;
    if (!invertible)
        return QVector3D(0, 0, 0);
    // Projects a point on the axis at this depth to learn its clip z and w; multiplying NDC by w
    // then undoes the perspective division. With w = 5, an NDC x of 0.5 becomes clip x 2.5. This
    // relies on z and w not depending on x or y.
    const QVector4D clip = matrix * QVector4D(0, 0, depth, 1);
    const float w = clip.w();
    const QVector4D point = inverse * QVector4D(float(ndc.x()) * w, float(ndc.y()) * w, clip.z(), w);
    return point.toVector3D();
}

} // namespace Velm
