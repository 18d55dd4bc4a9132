/*
 * Adds a range test to the JSON reading of a single-value parameter, run after the base class has
 * read and stored the value.
 */
#include "nodegraph/VParamDefRange.h"

namespace Velm {

VParamDefRange::VParamDefRange(const VDataRef& value, const VDataRef& minimum, const VDataRef& maximum)
    : VParamDef(value), m_minimum(minimum), m_maximum(maximum)
{
    // The chain becomes 0, 1, 2, so isSingleValue() still holds.
    appendKind(KindDefRange);
}

bool VParamDefRange::fromJson(const QJsonValue& json, const VDataTypeTable& types, QString* error)
{
    if (!VParamDef::fromJson(json, types, error))
        return false;
    if (!hasValue())
        return true;
    const VDataRef read = value();
    // Both bounds are inclusive: with 0 and 10, 10 passes and 11 fails. The null test comes first,
    // so compare never gets a null bound.
    const bool aboveMinimum = m_minimum.isNull() || read.compare(m_minimum) >= 0;
    const bool belowMaximum = m_maximum.isNull() || read.compare(m_maximum) <= 0;
    if (!aboveMinimum || !belowMaximum) {
        *error = QStringLiteral("value is out of range");
        return false;
    }
    return true;
}

void VParamDefRange::setValue(const VDataRef& value)
{
    VParamDef::setValue(value);
}

} // namespace Velm
