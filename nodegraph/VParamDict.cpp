/*
 * Keeps parameters in four parallel lists, where one index stands for the same parameter in each.
 * Lookups by name first find that index, then read the list they need. JSON goes through the same
 * names, each parameter handling its own part.
 */
#include "nodegraph/VParamDict.h"

namespace Velm {

VParamDict::~VParamDict()
{
    qDeleteAll(m_params);
}

void VParamDict::add(const QString& name, const QString& label, VParamBase* param, bool flag)
{
    // All four lists must grow together, or an index would pair a parameter with another's name.
    m_params.append(param);
    m_flags.append(flag);
    m_names.append(name);
    m_labels.append(label);
}

void VParamDict::add(const QString& name, VParamBase* param, bool flag)
{
    add(name, name, param, flag);
}

VParamBase* VParamDict::param(const QString& name) const
{
    const int index = indexOf(name);
    return index >= 0 ? m_params.at(index) : nullptr;
}

QString VParamDict::label(const QString& name) const
{
    const int index = indexOf(name);
    return index >= 0 ? m_labels.at(index) : QString();
}

int VParamDict::kind(const QString& name) const
{
    const int index = indexOf(name);
    return index >= 0 ? m_params.at(index)->kind() : -1;
}

QJsonObject VParamDict::toJson() const
{
    QJsonObject object;
    // QJsonObject holds a key once, so for a repeated name the last parameter's JSON stays.
    for (int i = 0; i < m_params.size(); ++i)
        object.insert(m_names.at(i), m_params.at(i)->toJson());
    return object;
}

bool VParamDict::fromJson(const QJsonObject& json, const VDataTypeTable& types, QString* error)
{
    // The JSON's members drive the loop, so a parameter that the object does not mention keeps its
    // state.
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        VParamBase* target = param(it.key());
        if (!target) {
            *error = QStringLiteral("undefined parameter \"%1\"").arg(it.key());
            return false;
        }
        QString inner;
        // The inner text gains its place on the way out, as in: in parameter "left": null value.
        if (!target->fromJson(it.value(), types, &inner)) {
            *error = QStringLiteral("in parameter \"%1\": %2").arg(it.key(), inner);
            return false;
        }
    }
    return true;
}

} // namespace Velm
