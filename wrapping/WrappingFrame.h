// The common frame in which a wrapping runs: both meshes are scaled by one
// factor so that the base mesh's longest bounding-box side becomes a chosen
// size, which makes every radius and threshold of the fit independent of the
// units the meshes came in.
//
// Free functions, any thread. Failure is a refusal with a message, never a
// silent identity: a frame that cannot be inverted would give back results in
// the wrong coordinates.
#pragma once

#include "wrapping/InputCheck.h"

#include <QMatrix4x4>
#include <QString>
#include <QVector3D>
#include <QVector>

namespace Wrapping {

// size divided by the longest side (ties to the lower axis) of the box of the
// points mapped by the matrix. Zero extent gives an infinite factor; use
// checkFrame to refuse such input.
float normalizingScale(const QVector<QVector3D>& points, const QMatrix4x4& matrix, float size);

// Inverse judged on the matrix scaled to unit largest entry, so that a small
// uniform scale (a mesh in large units) is not mistaken for a singular matrix,
// as an absolute determinant test would. *ok is false when there is none.
QMatrix4x4 invertedMatrix(const QMatrix4x4& matrix, bool* ok);

// Why a matrix cannot map a mesh into the frame and back: a value that is not
// finite, or no inverse.
InputCheck checkMatrix(const QMatrix4x4& matrix, const QString& what);

// Why a mesh under an alignment matrix cannot be put into the normalised frame:
// a matrix that is not finite or cannot be inverted, a normalising scale that
// is zero, infinite or not a number.
InputCheck checkFrame(const QVector<QVector3D>& points, const QMatrix4x4& matrix, float size, const QString& what);

} // namespace Wrapping
