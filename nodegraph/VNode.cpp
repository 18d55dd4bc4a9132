/*
 * Implements what all nodes share around the subclass's compute(): evaluate() runs it and records
 * the outcome, compute() stores its value through setResult(), and result() hands that value to
 * readers. Output and type are both optional, so the calls that forward to them fall back to a
 * null, empty, 0 or -1 answer.
 */
#include "nodegraph/VNode.h"

#include "nodegraph/JsonForms.h"
#include "nodegraph/VNodeType.h"

namespace Velm {

VNode::VNode(VNodeType* type) : m_type(type), m_params(new VParamDict) {}

VNode::~VNode()
{
    delete m_params;
    delete m_output;
}

bool VNode::alwaysRecompute() const
{
    return false;
}

VBoundingBox VNode::bounds() const
{
    return VBoundingBox();
}

int VNode::nodeOperation(int, void*, void*)
{
    return 0;
}

VDataRef VNode::namedValue(const QString& name) const
{
    return m_namedValues.value(name);
}

bool VNode::namedValueIsNull(const QString& name) const
{
    return m_namedValues.isNull(name);
}

VEvalStatus VNode::evaluate(const VEvalContext& context, void* callerContext)
{
    m_status = compute(context, callerContext);
    // Cleared after compute() whatever the status, so a failed node is not run again until
    // something dirties it. A setDirty(true) made during compute() is lost here.
    m_dirty = false;
    ++m_evalCount;
    return m_status;
}

void VNode::addParam(const QString& name, const QString& label, VParamBase* param, bool flag)
{
    m_params->add(name, label, param, flag);
}

void VNode::addParam(const QString& name, VParamBase* param, bool flag)
{
    m_params->add(name, param, flag);
}

void VNode::setOutput(VNodeOutput* output)
{
    // Setting the same output again must not reach the delete, which would leave m_output
    // dangling.
    if (output == m_output)
        return;
    delete m_output;
    m_output = output;
}

VDataRef VNode::result() const
{
    return m_output ? m_output->result() : VDataRef();
}

void VNode::setResult(const VDataRef& result)
{
    // Without an output the value is dropped silently and result() stays null.
    if (m_output)
        m_output->setResult(result);
}

void VNode::addConnection(const VConnection& connection)
{
    if (m_output)
        m_output->append(connection);
}

int VNode::connectionCount() const
{
    return m_output ? m_output->count() : 0;
}

QString VNode::outputTypeName() const
{
    return m_output ? m_output->typeName() : QString();
}

QColor VNode::outputTypeColor() const
{
    return m_output ? m_output->typeColor() : QColor();
}

int VNode::outputTypeId() const
{
    return m_output ? m_output->typeId() : -1;
}

QString VNode::typeName() const
{
    return m_type ? m_type->name() : QString();
}

int VNode::typeId() const
{
    return m_type ? m_type->typeId() : -1;
}

QPixmap VNode::icon() const
{
    return m_type ? m_type->icon() : QPixmap();
}

int VNode::typeOperation(int nodeId, int operation, void* argument)
{
    return m_type ? m_type->typeOperation(nodeId, operation, argument) : 0;
}

void VNode::setPosition(const QPointF& position)
{
    m_x = position.x();
    m_y = position.y();
}

void VNode::setColor(const QColor& color)
{
    m_color = color;
    m_hasColor = true;
}

void VNode::clearColor()
{
    // An invalid colour, unlike the transparent one a new node starts with; hasColor() tells
    // whether a colour was chosen.
    m_color = QColor();
    m_hasColor = false;
}

QJsonObject VNode::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("nodeType"), typeName());
    object.insert(QStringLiteral("x"), m_x);
    object.insert(QStringLiteral("y"), m_y);
    object.insert(QStringLiteral("isAlwaysVisible"), m_isAlwaysVisible);
    object.insert(QStringLiteral("hasColor"), m_hasColor);
    object.insert(QStringLiteral("color"), colorToJson(m_color));
    object.insert(QStringLiteral("params"), m_params->toJson());
    return object;
}

// Reads straight into the fields and stops at the first failure, so a caller that gets false holds
// a partly updated node. The error pointer must not be null, since failures write through it.
bool VNode::fromJson(const QJsonObject& json, const VDataTypeTable& types, QString* error)
{
    if (!checkJsonMember(json, QStringLiteral("isAlwaysVisible"), QJsonValue::Bool, error))
        return false;
    m_isAlwaysVisible = json.value(QStringLiteral("isAlwaysVisible")).toBool();
    if (!checkJsonMember(json, QStringLiteral("x"), QJsonValue::Double, error))
        return false;
    m_x = json.value(QStringLiteral("x")).toDouble();
    if (!checkJsonMember(json, QStringLiteral("y"), QJsonValue::Double, error))
        return false;
    m_y = json.value(QStringLiteral("y")).toDouble();
    // Checked here but read last, so a missing "params" fails before the colour fields are
    // touched.
    if (!checkJsonMember(json, QStringLiteral("params"), QJsonValue::Object, error))
        return false;
    if (!checkJsonMember(json, QStringLiteral("hasColor"), QJsonValue::Bool, error))
        return false;
    m_hasColor = json.value(QStringLiteral("hasColor")).toBool();
    if (!checkJsonMember(json, QStringLiteral("color"), QJsonValue::Object, error))
        return false;
    // The colour is parsed into a local, so a malformed one leaves m_color as it was, although
    // m_hasColor has already been replaced.
    QString colorError;
    QColor color;
    if (!colorFromJson(json.value(QStringLiteral("color")), &color, &colorError)) {
        *error = QStringLiteral("failed to read \"color\". ") + colorError;
        return false;
    }
    m_color = color;
    const QJsonValue params = json.value(QStringLiteral("params"));
    if (!params.isObject()) {
        *error = QStringLiteral("params is not Object");
        return false;
    }
    return m_params->fromJson(params.toObject(), types, error);
}

} // namespace Velm
