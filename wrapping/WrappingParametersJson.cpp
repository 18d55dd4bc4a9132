/*
 * Reads a parameter file by laying its members over the JSON form of the defaults and building the
 * record from the merged object. The first failure ends the reading, so values merged before it
 * are dropped.
 */
#include "wrapping/WrappingParametersJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace Wrapping {

namespace {

WrappingParametersRead refused(const QString& message)
{
    WrappingParametersRead read;
    read.message = message;
    return read;
}

} // namespace

WrappingParametersRead readWrappingParametersJson(const QString& path)
{
    if (path.isEmpty())
        return WrappingParametersRead{true, QString(), WrappingParameters()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("Cannot open file: %1").arg(path));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        return refused(
            QStringLiteral("Wrapping parameters must be a JSON object: %1: %2").arg(path, error.errorString()));
    // Starting from the complete defaults keeps omitted fields from reading as 0: a file with only
    // maxDp still yields 8 for nNodesToUse.
    QJsonObject merged = WrappingParameters().toJson();
    const QJsonObject given = document.object();
    for (auto it = given.begin(); it != given.end(); ++it) {
        // Inserts only replace keys already present, so merged remains the list of known names
        // throughout the loop.
        if (!merged.contains(it.key()) || !it.value().isDouble())
            return refused(QStringLiteral("Not a wrapping parameter with a number: %1 (%2)").arg(it.key(), path));
        merged.insert(it.key(), it.value());
    }
    return WrappingParametersRead{true, QString(), WrappingParameters(merged)};
}

} // namespace Wrapping
