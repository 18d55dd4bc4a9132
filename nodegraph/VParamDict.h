#pragma once
// The named parameters of a node, in order of addition, each with a label
// (the text that names it in messages; the name unless given apart) and a
// flag that the framework only stores. Names are not tested for repeats;
// lookups by name find the first.
//
// JSON: one member per parameter, named by its name, holding its JSON.
// Reading goes over the object's members; the first failure ends it and
// parameters read before keep their new state. Failure texts:
// "undefined parameter \"%1\"", "in parameter \"%1\": %2".
// Ownership: the dictionary owns its parameters. Threads: one thread.

#include "nodegraph/VParamBase.h"

#include <QJsonObject>

namespace Velm {

class VParamDict
{
public:
    VParamDict() = default;
    virtual ~VParamDict();
    VParamDict(const VParamDict&) = delete;
    VParamDict& operator=(const VParamDict&) = delete;

    // Ownership of the parameter passes to the dictionary.
    void add(const QString& name, const QString& label, VParamBase* param, bool flag);
    void add(const QString& name, VParamBase* param, bool flag);

    int count() const { return m_params.size(); }
    bool contains(const QString& name) const { return m_names.contains(name); }
    int indexOf(const QString& name) const { return m_names.indexOf(name); }
    // Null when absent.
    VParamBase* param(const QString& name) const;
    VParamBase* paramAt(int index) const { return m_params.at(index); }
    const QString& name(int index) const { return m_names.at(index); }
    const QString& label(int index) const { return m_labels.at(index); }
    bool flag(int index) const { return m_flags.at(index); }
    int kindAt(int index) const { return m_params.at(index)->kind(); }
    // Empty text and -1 for an absent name.
    QString label(const QString& name) const;
    int kind(const QString& name) const;

    QJsonObject toJson() const;
    bool fromJson(const QJsonObject& json, const VDataTypeTable& types, QString* error);

private:
    QVector<VParamBase*> m_params;
    QVector<bool> m_flags;
    QVector<QString> m_names;
    QVector<QString> m_labels;
};

} // namespace Velm
