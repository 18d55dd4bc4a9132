#pragma once
// A single-value parameter with bounds: a value read from JSON must order at
// or above the minimum and at or below the maximum (by the value's compare;
// a null bound does not bind). setValue does not test the range.
// Failure text of fromJson beyond the base's: "value is out of range" (the
// read value is stored all the same).

#include "nodegraph/VParamDef.h"

namespace Velm {

class VParamDefRange : public VParamDef
{
public:
    VParamDefRange(const VDataRef& value, const VDataRef& minimum, const VDataRef& maximum);

    bool fromJson(const QJsonValue& json, const VDataTypeTable& types, QString* error) override;
    void setValue(const VDataRef& value) override;

    VDataRef minimum() const { return m_minimum; }
    VDataRef maximum() const { return m_maximum; }

private:
    VDataRef m_minimum;
    VDataRef m_maximum;
};

} // namespace Velm
