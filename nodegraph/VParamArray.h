#pragma once
// A parameter made of sub-parameters, which the code that builds the node
// creates. JSON: an array of the elements' JSON in order; reading needs one
// entry per element (a JSON null reads nothing and succeeds). Failure texts:
// "Not an array", "expected %1 elements", "in element %1: %2".
// Ownership: the array owns its elements (remove() hands one back).

#include "nodegraph/VParamBase.h"

namespace Velm {

class VParamArray : public VParamBase
{
public:
    VParamArray();
    ~VParamArray() override;

    QJsonValue toJson() const override;
    bool fromJson(const QJsonValue& json, const VDataTypeTable& types, QString* error) override;

    // Takes ownership.
    void append(VParamBase* element);
    // Drops the first equal pointer without deleting it; nothing when absent.
    void remove(VParamBase* element);
    int count() const { return m_elements.size(); }
    VParamBase* at(int index) const { return m_elements.at(index); }

private:
    QVector<VParamBase*> m_elements;
};

} // namespace Velm
