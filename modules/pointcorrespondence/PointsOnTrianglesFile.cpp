/*
 * Converts point lists to and from JSON and moves that JSON through files. Loading goes from the
 * opened file through the JSON parser to the element checks, and each stage returns false with its
 * own error text. Saving builds the whole byte array first and only then opens the target.
 */
#include "modules/pointcorrespondence/PointsOnTrianglesFile.h"

#include "services/files/RegularFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace Velm {

namespace {

bool isWholeIndex(double value)
{
    // The upper bound keeps the caller's cast to int defined: 3.0 passes, 2.5 and -1.0 do not, and
    // 2147483648.0 is whole but one too large.
    return std::isfinite(value) && value == std::floor(value) && value >= 0.0
           && value <= double(std::numeric_limits<int>::max());
}

bool weightsInRange(float u, float v)
{
    // Compared in double, so that the sum of two floats is not rounded to float first. With the
    // tolerance of 1e-4, u = 0.6 and v = 0.40005 pass (sum 1.00005), while v = 0.4002 fails (sum
    // 1.0002). A NaN fails the comparisons and is refused.
    const double tol = kPointsFileWeightTolerance;
    const double du = u, dv = v;
    return du >= -tol && du <= 1.0 + tol && dv >= -tol && dv <= 1.0 + tol && du + dv <= 1.0 + tol;
}

} // namespace

QJsonArray pointsOnTrianglesToJson(const QVector<VPointOnTriangle>& points)
{
    // Widening a float to double is exact, so the array carries the full single-precision weights.
    QJsonArray array;
    for (const VPointOnTriangle& point : points)
        array.append(QJsonArray{point.triangleIndex, double(point.u), double(point.v)});
    return array;
}

bool pointsOnTrianglesFromJson(const QJsonArray& array, QVector<VPointOnTriangle>& points, QString& error)
{
    // Collected apart from the output, so that a bad element late in the array cannot leave the
    // earlier ones in the caller's list.
    QVector<VPointOnTriangle> read;
    read.reserve(array.size());
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        // Stays empty for a good element. The checks run from shape to type to value, so each
        // conversion works on an entry already known to be a number.
        QString problem;
        if (!element.isArray()) {
            problem = QStringLiteral("Point %1 is not a Json array");
        } else {
            const QJsonArray values = element.toArray();
            if (values.size() != 3)
                problem = QStringLiteral("Point %1 contains invalid number of elements");
            else if (!values.at(0).isDouble())
                problem = QStringLiteral("Point %1 triangle index is not a number");
            else if (!values.at(1).isDouble())
                problem = QStringLiteral("Point %1 u-coordinate is not a number");
            else if (!values.at(2).isDouble())
                problem = QStringLiteral("Point %1 v-coordinate is not a number");
            else if (!isWholeIndex(values.at(0).toDouble()))
                problem = QStringLiteral("Point %1 triangle index is not a valid index");
            else {
                const VPointOnTriangle point(int(values.at(0).toDouble()), float(values.at(1).toDouble()),
                                             float(values.at(2).toDouble()));
                // Checked after narrowing to float, so the test sees the values that are kept, not
                // those in the text.
                if (!weightsInRange(point.u, point.v))
                    problem = QStringLiteral("Point %1 barycentric coordinates are out of range");
                else
                    read.append(point);
            }
        }
        if (!problem.isEmpty()) {
            // The number shown counts from zero: a fault in the second element is reported as
            // "Point 1".
            error = problem.arg(i);
            return false;
        }
    }
    // Points already in the list stay in front. An empty array adds nothing and still succeeds.
    points += read;
    return true;
}

bool parsePointsOnTrianglesJson(const QByteArray& contents, QVector<VPointOnTriangle>& points, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(contents, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("An error occurred during reading Json file: %1").arg(parseError.errorString());
        return false;
    }
    // A top-level object is valid JSON and gets past the parser, so it has to be refused
    // separately.
    if (!document.isArray()) {
        error = QStringLiteral("Json document is not an array");
        return false;
    }
    return pointsOnTrianglesFromJson(document.array(), points, error);
}

bool savePointsOnTriangles(const QString& fileName, const QVector<VPointOnTriangle>& points, QString& error)
{
    const QByteArray data = QJsonDocument(pointsOnTrianglesToJson(points)).toJson(QJsonDocument::Compact);
    QSaveFile file(fileName);
    // The chain stops at the first failure. A short write counts as one, so commit, the step that
    // replaces the target, is reached only with all bytes written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(data) != data.size() || !file.commit()) {
        error = QStringLiteral("Can't write the file \"%1\"").arg(fileName);
        return false;
    }
    return true;
}

bool loadPointsOnTriangles(const QString& fileName, QVector<VPointOnTriangle>& points, QString& error)
{
    // A FIFO or a device chosen in the file dialog would block the read.
    QFile file(fileName);
    if (!openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("Can not read file \"%1\"").arg(fileName);
        return false;
    }
    return parsePointsOnTrianglesJson(file.readAll(), points, error);
}

} // namespace Velm
