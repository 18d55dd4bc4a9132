#pragma once
// Descriptor of one kind of data object: a number written into documents, a
// name written into parameter JSON and messages, a display colour, and the
// reader that builds a data object of the kind from JSON.
//
// Ownership: one instance per kind, owned by the code that defines the kind;
// it must outlive every data object of its kind. Never copied.
// Failure: createFromJson answers a null handle.

#include "nodegraph/VDataRef.h"

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QString>

namespace Velm {

class VDataType;

// Every known data type by id, handed down to the readers of nested values.
using VDataTypeTable = QHash<int, VDataType*>;

class VDataType
{
public:
    VDataType(int id, const QString& name, const QColor& color);
    virtual ~VDataType();
    VDataType(const VDataType&) = delete;
    VDataType& operator=(const VDataType&) = delete;

    // Name, colour and id of a type that may be missing: empty, invalid, -1.
    static QString nameOf(const VDataType* type) { return type ? type->m_name : QString(); }
    static QColor colorOf(const VDataType* type) { return type ? type->m_color : QColor(); }
    static int idOf(const VDataType* type) { return type ? type->m_id : -1; }

    int id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QColor& color() const { return m_color; }

    // A new object of this kind from its JSON; the base reads nothing.
    virtual VDataRef createFromJson(const QJsonValue& json, const VDataTypeTable& types) const;
    // Reserved for services of the kind's own; null everywhere in the framework.
    virtual void* auxiliary() const;

private:
    int m_id;
    QString m_name;
    QColor m_color;
};

} // namespace Velm
