/*
 * Converts colours and vectors to and from JSON objects and supplies the checks that readers run
 * on a member before using it. Readers collect and test everything in locals and assign the output
 * last, so a failure halfway leaves the caller's value alone.
 */
#include "nodegraph/JsonForms.h"

#include <QStringList>

#include <cmath>

namespace Velm {

namespace {

const QStringList& jsonTypeNames()
{
    // The order follows the numeric values of QJsonValue::Type, from Null = 0 to Object = 5,
    // because jsonTypeName uses the type as an index.
    static const QStringList names = {QStringLiteral("Null"),   QStringLiteral("Bool"),  QStringLiteral("Number"),
                                      QStringLiteral("String"), QStringLiteral("Array"), QStringLiteral("Object")};
    return names;
}

int colorComponent(const QJsonValue& value)
{
    // Truncated like a cast, but never outside what a channel can hold.
    const double number = value.toDouble();
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(number >= 0.0))
        return 0;
    // Limits come before the cast, since converting a double outside int range is undefined: 300
    // gives 255, 254.9 gives 254.
    if (number >= 255.0)
        return 255;
    return static_cast<int>(number);
}

} // namespace

QString jsonTypeName(QJsonValue::Type type)
{
    const int index = static_cast<int>(type);
    if (index >= 0 && index < jsonTypeNames().size())
        return jsonTypeNames().at(index);
    // QJsonValue::Undefined is 128, far past the list, and ends up here.
    return QStringLiteral("Undefined");
}

bool checkJsonMember(const QJsonObject& object, const QString& name, QJsonValue::Type expected, QString* error)
{
    // Looking up the iterator keeps an absent member apart from one holding null, which gets the
    // wrong-type text instead.
    const auto it = object.constFind(name);
    if (it == object.constEnd()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not specified").arg(name);
        return false;
    }
    if (it.value().type() != expected) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a JSON %2").arg(name, jsonTypeName(expected));
        return false;
    }
    return true;
}

bool jsonToInt(const QJsonValue& value, int* out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range test comes first, so the cast below is defined, and its negated form refuses NaN.
    // 3.0 passes; 3.5 truncates to 3 and is refused.
    if (!(number >= -2147483648.0 && number <= 2147483647.0) || std::trunc(number) != number)
        return false;
    *out = static_cast<int>(number);
    return true;
}

QJsonObject colorToJson(const QColor& color)
{
    QJsonObject object;
    object.insert(QStringLiteral("r"), color.red());
    object.insert(QStringLiteral("g"), color.green());
    object.insert(QStringLiteral("b"), color.blue());
    object.insert(QStringLiteral("a"), color.alpha());
    return object;
}

bool colorFromJson(const QJsonValue& json, QColor* out, QString* error)
{
    if (!json.isObject()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject object = json.toObject();
    int components[4];
    // Same order as the QColor constructor's arguments, since components are passed on by index.
    const char* names[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        const QString name = QString::fromLatin1(names[i]);
        if (!checkJsonMember(object, name, QJsonValue::Double, error))
            return false;
        components[i] = colorComponent(object.value(name));
    }
    *out = QColor(components[0], components[1], components[2], components[3]);
    return true;
}

QJsonObject vectorToJson(const QVector3D& vector)
{
    QJsonObject object;
    object.insert(QStringLiteral("x"), double(vector.x()));
    object.insert(QStringLiteral("y"), double(vector.y()));
    object.insert(QStringLiteral("z"), double(vector.z()));
    return object;
}

bool vectorFromJson(const QJsonValue& json, QVector3D* out)
{
    if (!json.isObject())
        return false;
    const QJsonObject object = json.toObject();
    const QJsonValue x = object.value(QStringLiteral("x"));
    const QJsonValue y = object.value(QStringLiteral("y"));
    const QJsonValue z = object.value(QStringLiteral("z"));
    // An absent member reads as Undefined, which isDouble() refuses just like a wrong type.
    if (!x.isDouble() || !y.isDouble() || !z.isDouble())
        return false;
    *out = QVector3D(float(x.toDouble()), float(y.toDouble()), float(z.toDouble()));
    return true;
}

} // namespace Velm
