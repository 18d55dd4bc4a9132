#pragma once
// Base of every value that flows through the node graph: a pointer to its
// data type, a count of the handles (VDataRef) that hold it, and named
// sub-values (attributes). Subclasses supply clone() and, where they have
// them, a JSON form and an order. Part of the node-graph framework, which no
// flow of the application reaches yet.
//
// Ownership: handles own the object; it starts with count 0 and outside the
// registry, and is deleted when its last handle lets go. The type is not
// owned and must outlive the object. A copy (the usual way to clone) starts
// with count 0 and shares the source's attributes. Threads: one thread.

#include "nodegraph/VDataRef.h"

#include <QHash>
#include <QJsonValue>
#include <QString>

namespace Velm {

class VDataType;

class VData
{
public:
    explicit VData(VDataType* type);
    virtual ~VData();

    virtual VData* clone() const = 0;
    // JSON null unless the kind has a JSON form.
    virtual QJsonValue toJson() const;
    // Below, equal to or above 0 as this value orders before, with or after
    // the other; 0 for kinds without an order.
    virtual int compare(const VData* other) const;

    int refCount() const { return m_refCount; }
    VDataType* type() const { return m_type; }

    bool hasAttribute(const QString& name) const;
    // A null handle when there is no attribute of that name.
    VDataRef attribute(const QString& name) const;
    void setAttribute(const QString& name, const VDataRef& value);
    const QHash<QString, VDataRef>& attributes() const { return m_attributes; }

protected:
    VData(const VData& other);
    VData& operator=(const VData&) = delete;

private:
    friend class VDataRef;

    int m_refCount = 0;
    VDataType* m_type;
    QHash<QString, VDataRef> m_attributes;
};

} // namespace Velm
