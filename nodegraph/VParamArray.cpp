/*
 * Groups sub-parameters and passes JSON reading and writing on to each in turn. Elements are
 * matched by position alone, so their order must be the same when writing and reading. Reading
 * never creates or removes elements.
 */
#include "nodegraph/VParamArray.h"

#include <QJsonArray>

namespace Velm {

VParamArray::VParamArray()
{
    // The base constructor has run already, so the chain is 0, 3 and kind() answers 3.
    appendKind(KindArray);
}

VParamArray::~VParamArray()
{
    qDeleteAll(m_elements);
}

void VParamArray::append(VParamBase* element)
{
    m_elements.append(element);
}

void VParamArray::remove(VParamBase* element)
{
    const int index = m_elements.indexOf(element);
    if (index >= 0)
        m_elements.remove(index);
}

QJsonValue VParamArray::toJson() const
{
    QJsonArray array;
    for (const VParamBase* element : m_elements)
        array.append(element->toJson());
    return array;
}

bool VParamArray::fromJson(const QJsonValue& json, const VDataTypeTable& types, QString* error)
{
    if (json.isNull())
        return true;
    if (!json.isArray()) {
        *error = QStringLiteral("Not an array");
        return false;
    }
    const QJsonArray array = json.toArray();
    // Tested before any element is read, so a wrong count changes nothing.
    if (array.size() != m_elements.size()) {
        *error = QStringLiteral("expected %1 elements").arg(m_elements.size());
        return false;
    }
    for (int i = 0; i < m_elements.size(); ++i) {
        QString inner;
        // Stops at the first failure; elements before it keep what they have just read.
        if (!m_elements[i]->fromJson(array.at(i), types, &inner)) {
            *error = QStringLiteral("in element %1: %2").arg(i).arg(inner);
            return false;
        }
    }
    return true;
}

} // namespace Velm
