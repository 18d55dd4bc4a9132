#pragma once
// Conversions between widget pixels, normalised device coordinates and points
// behind the screen. Pixel (0, 0) is the top-left pixel; y grows downwards in
// pixels and upwards in NDC. Pure functions, any thread.
#include <QMatrix4x4>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QVector3D>
#include <QVector4D>

namespace Velm {

// Centre of the pixel in NDC, computed in single precision.
QPointF pixelToNdc(QPoint pixel, QSize size);
// Truncates toward zero, so ndcToPixel(pixelToNdc(p)) == p inside the viewport;
// NDC (1, -1) gives (width, height), one past the last pixel.
QPoint ndcToPixel(QPointF ndc, QSize size);
// Perspective division; the caller keeps w away from 0.
QPointF clipToNdc(QVector4D clip);
// The point at view-space depth `depth` that projects to ndc under matrix (a
// projection). A singular matrix gives (0, 0, 0) and clears *ok.
QVector3D unproject(QPointF ndc, float depth, const QMatrix4x4& matrix, bool* ok = nullptr);

} // namespace Velm
