#pragma once
// The points file of one side of the point correspondence: a UTF-8 JSON array
// with one [triangle index, u, v] array per point, in list order, written
// compactly, e.g. [[12,0.25,0.5],[40,0,1]]. u weighs the triangle's corner 0,
// v corner 1 (see VPointOnTriangle). Reading accepts any JSON layout and gives
// back exactly the single-precision u and v that were written.
//
// Which mesh the points belong to is not in the file: the caller checks the
// triangle indices against its mesh after reading.
//
// Threads: any; plain functions over values. Failure: false with an error
// text for the user; the output list is left untouched, and saving never
// leaves a half-written file in place of an earlier one (the data goes to a
// temporary file that replaces the target only when complete).

#include "mesh/VPointOnTriangle.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QVector>

namespace Velm {

// Slack allowed beyond the barycentric range [0, 1] and u + v <= 1, for
// weights that rounding left just outside.
constexpr double kPointsFileWeightTolerance = 1e-4;

QJsonArray pointsOnTrianglesToJson(const QVector<VPointOnTriangle>& points);

// Appends one point per element when every element is valid: an array of
// three numbers, a whole non-negative triangle index within the int range, u
// and v within [0, 1] and u + v <= 1 (each up to kPointsFileWeightTolerance).
// The first invalid element gives "Point <i> ..." and leaves points untouched.
bool pointsOnTrianglesFromJson(const QJsonArray& array, QVector<VPointOnTriangle>& points, QString& error);

bool parsePointsOnTrianglesJson(const QByteArray& contents, QVector<VPointOnTriangle>& points, QString& error);

bool savePointsOnTriangles(const QString& fileName, const QVector<VPointOnTriangle>& points, QString& error);

bool loadPointsOnTriangles(const QString& fileName, QVector<VPointOnTriangle>& points, QString& error);

} // namespace Velm
