#pragma once
// What the readers of node-graph documents share: the member check with its
// fixed error texts, the JSON type names used in them, and the JSON forms of a
// colour {"r","g","b","a"} and of a 3D vector {"x","y","z"}.
//
// Failure: readers answer false, leave their output untouched and, where
// they take one, set the error text ("\"%1\" is not specified",
// "\"%1\" is not a JSON %2", "not a JSON object"). Any thread.

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector3D>

namespace Velm {

// "Null", "Bool", "Number", "String", "Array", "Object" by Qt's JSON type.
QString jsonTypeName(QJsonValue::Type type);

// True when the object holds the member with a value of the expected type;
// the error text is untouched then.
bool checkJsonMember(const QJsonObject& object, const QString& name, QJsonValue::Type expected, QString* error);

// The value as an int when it is an integral JSON number within int range.
bool jsonToInt(const QJsonValue& value, int* out);

QJsonObject colorToJson(const QColor& color);
// Components are truncated to integers and kept within 0..255.
bool colorFromJson(const QJsonValue& json, QColor* out, QString* error);

QJsonObject vectorToJson(const QVector3D& vector);
bool vectorFromJson(const QJsonValue& json, QVector3D* out);

} // namespace Velm
