#pragma once
// Base of the parameters that a node keeps in its dictionary. Instead of
// run-time type information every parameter carries its construction chain
// of class numbers: 0 base, 1 single value (VParamDef), 2 single value with
// bounds (VParamDefRange), 3 array of sub-parameters (VParamArray), 4 list of
// connections (VParamTuple). The graph code tests the chain to tell a
// single-value input from a multi-input one.
//
// Ownership: a parameter belongs to its dictionary (or array). Threads: one
// thread. Failure: fromJson answers false with an error text.

#include "nodegraph/VDataType.h"

#include <QJsonValue>
#include <QString>
#include <QVector>

namespace Velm {

class VParamBase
{
public:
    enum Kind
    {
        KindBase = 0,
        KindDef = 1,
        KindDefRange = 2,
        KindArray = 3,
        KindTuple = 4
    };

    VParamBase();
    virtual ~VParamBase();
    VParamBase(const VParamBase&) = delete;
    VParamBase& operator=(const VParamBase&) = delete;

    virtual QJsonValue toJson() const = 0;
    virtual bool fromJson(const QJsonValue& json, const VDataTypeTable& types, QString* error) = 0;

    const QVector<int>& kinds() const { return m_kinds; }
    // The last class number of the chain.
    int kind() const { return m_kinds.last(); }
    bool isKindOf(int kind) const { return m_kinds.contains(kind); }
    // A single-value input (kinds 1 and 2): one value or one connection.
    bool isSingleValue() const { return isKindOf(KindDef); }

protected:
    // Each constructor of the chain appends its number.
    void appendKind(int kind) { m_kinds.append(kind); }

private:
    QVector<int> m_kinds;
};

} // namespace Velm
