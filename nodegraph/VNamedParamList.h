#pragma once
// Further named values that a node exposes besides its result: names in order
// of addition with their values and declared types. An absent name reads as a
// null handle and is ignored by writers. A plain value of one thread.

#include "nodegraph/VDataRef.h"

#include <QHash>
#include <QStringList>
#include <QVector>

namespace Velm {

class VDataType;

class VNamedParamList
{
public:
    // A null value of that type.
    void add(const QString& name, VDataType* type);
    // That value, its type taken from it.
    void add(const QString& name, const VDataRef& value);

    bool contains(const QString& name) const { return m_index.contains(name); }
    // 0 for an absent name: test contains() first.
    int indexOf(const QString& name) const { return m_index.value(name, 0); }
    VDataRef value(const QString& name) const;
    bool isNull(const QString& name) const;
    void set(const QString& name, const VDataRef& value);
    void clear(const QString& name);
    // Every value becomes null.
    void clearAll();

    const QStringList& names() const { return m_names; }
    VDataType* type(int index) const { return m_types.at(index); }

private:
    void append(const QString& name, const VDataRef& value, VDataType* type);

    QStringList m_names;
    QVector<VDataRef> m_values;
    QVector<VDataType*> m_types;
    QHash<QString, int> m_index;
};

} // namespace Velm
