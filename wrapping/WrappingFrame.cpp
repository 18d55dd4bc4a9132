/*
 * Computes the factor that brings a mesh to a chosen size and tests whether the mapping can be
 * undone. checkFrame runs checkMatrix first, which relies on invertedMatrix, and only then tries
 * normalizingScale, so the scale is judged on a finite, invertible matrix.
 */
#include "wrapping/WrappingFrame.h"

#include "bounds/VBoundingBox.h"

#include <cmath>

namespace Wrapping {

float normalizingScale(const QVector<QVector3D>& points, const QMatrix4x4& matrix, float size)
{
    const Velm::VBoundingBox box(points, matrix);
    const QVector3D extent = box.size();
    // A mapped box of 2 x 5 x 1 with size 10 gives 10 / 5 = 2.
    return size / extent[box.longestAxis()];
}

QMatrix4x4 invertedMatrix(const QMatrix4x4& matrix, bool* ok)
{
    float largest = 0.0f;
    for (int i = 0; i < 16; ++i)
        largest = std::max(largest, std::fabs(matrix.constData()[i]));
    bool invertible = largest > 0.0f && std::isfinite(largest);
    QMatrix4x4 inverse;
    if (invertible) {
        // Dividing by largest is undone by dividing the inverse by it again: 4 times identity
        // becomes identity, then 1/4.
        const QMatrix4x4 unit = matrix * (1.0f / largest);
        inverse = unit.inverted(&invertible) * (1.0f / largest);
    }
    if (ok)
        *ok = invertible;
    return invertible ? inverse : QMatrix4x4();
}

InputCheck checkMatrix(const QMatrix4x4& matrix, const QString& what)
{
    // Must come first: std::max in invertedMatrix passes over a NaN entry, so largest would not
    // reveal it.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(matrix.constData()[i]))
            return InputCheck::refused(QStringLiteral("The %1 matrix holds a value that is not a number.").arg(what));
    bool invertible = false;
    invertedMatrix(matrix, &invertible);
    if (!invertible)
        return InputCheck::refused(QStringLiteral("The %1 matrix cannot be inverted.").arg(what));
    return InputCheck::passed();
}

InputCheck checkFrame(const QVector<QVector3D>& points, const QMatrix4x4& matrix, float size, const QString& what)
{
    const InputCheck matrixCheck = checkMatrix(matrix, what);
    if (!matrixCheck.ok)
        return matrixCheck;
    if (!(size > 0.0f) || !std::isfinite(size))
        return InputCheck::refused(QStringLiteral("The normalised size must be a positive number."));
    const float scale = normalizingScale(points, matrix, size);
    // Zero extent gives infinity; an infinite extent gives zero.
    if (!std::isfinite(scale) || scale == 0.0f)
        return InputCheck::refused(QStringLiteral("The %1 mesh has no extent to scale by.").arg(what));
    return InputCheck::passed();
}

} // namespace Wrapping
