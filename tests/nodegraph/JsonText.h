#pragma once
// JSON written as text in the node-graph tests.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace ngtest {

inline QJsonObject jsonObject(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Any JSON value, scalars included (parsed inside an array).
inline QJsonValue jsonValue(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

} // namespace ngtest
