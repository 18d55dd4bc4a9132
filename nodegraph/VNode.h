#pragma once
// One operation of the graph: named parameters, an optional output carrying
// the computed result and the connections from it, and what an editor needs
// (position, selection, visibility, colour). Concrete nodes implement
// compute(), reading inputs through the evaluation context and storing the
// result with setResult().
//
// JSON: {"nodeType", "x", "y", "isAlwaysVisible", "hasColor", "color",
// "params"}; fromJson reads all but "nodeType" (the graph reader's) and
// keeps the fields read before a failure. Failure texts: the member-check
// texts, "failed to read \"color\". " followed by the colour reader's text,
// "params is not Object" and the dictionary's texts.
// Ownership: the node owns its dictionary and output; its type is not owned.
// The graph controller owns the nodes in it. Threads: one thread.

#include "bounds/VBoundingBox.h"
#include "nodegraph/VEvalStatus.h"
#include "nodegraph/VNamedParamList.h"
#include "nodegraph/VNodeOutput.h"
#include "nodegraph/VParamDict.h"

#include <QColor>
#include <QJsonObject>
#include <QPixmap>
#include <QPointF>

namespace Velm {

class VEvalContext;
class VNodeType;

class VNode
{
public:
    explicit VNode(VNodeType* type);
    virtual ~VNode();
    VNode(const VNode&) = delete;
    VNode& operator=(const VNode&) = delete;

    // True asks the controller to recompute the node on every pass.
    virtual bool alwaysRecompute() const;
    // Empty unless the node has a spatial extent to report.
    virtual VBoundingBox bounds() const;
    // A service of the node's own; its meaning belongs to the kind (0 here).
    virtual int nodeOperation(int operation, void* argument, void* result);
    virtual VDataRef namedValue(const QString& name) const;
    virtual bool namedValueIsNull(const QString& name) const;
    virtual VEvalStatus compute(const VEvalContext& context, void* callerContext) = 0;

    // Runs compute: its status is kept, the node is no longer dirty and the
    // run is counted, whatever the status.
    VEvalStatus evaluate(const VEvalContext& context, void* callerContext);

    // Parameters.
    VParamDict* params() const { return m_params; }
    void addParam(const QString& name, const QString& label, VParamBase* param, bool flag);
    void addParam(const QString& name, VParamBase* param, bool flag);
    VParamBase* param(const QString& name) const { return m_params->param(name); }
    VParamBase* paramAt(int index) const { return m_params->paramAt(index); }
    QString paramName(int index) const { return m_params->name(index); }
    QString paramLabel(int index) const { return m_params->label(index); }
    QString paramLabel(const QString& name) const { return m_params->label(name); }
    int paramKind(int index) const { return m_params->kindAt(index); }
    int paramKind(const QString& name) const { return m_params->kind(name); }
    int paramIndex(const QString& name) const { return m_params->indexOf(name); }
    bool paramFlag(int index) const { return m_params->flag(index); }
    int paramCount() const { return m_params->count(); }

    // Output; set once by the subclass, which hands over ownership.
    void setOutput(VNodeOutput* output);
    VNodeOutput* output() const { return m_output; }
    bool hasOutput() const { return m_output != nullptr; }
    // Null for a node without output.
    VDataRef result() const;
    void setResult(const VDataRef& result);
    void addConnection(const VConnection& connection);
    int connectionCount() const;
    int connectionNodeId(int index) const { return m_output->connection(index).nodeId; }
    QString connectionParamName(int index) const { return m_output->connection(index).paramName; }
    int connectionIndex(int index) const { return m_output->connection(index).index; }
    QString outputTypeName() const;
    QColor outputTypeColor() const;
    int outputTypeId() const;

    // Named values.
    void addNamedValue(const QString& name, VDataType* type) { m_namedValues.add(name, type); }
    void addNamedValue(const QString& name, const VDataRef& value) { m_namedValues.add(name, value); }
    void setNamedValue(const QString& name, const VDataRef& value) { m_namedValues.set(name, value); }
    void clearNamedValues() { m_namedValues.clearAll(); }
    const VNamedParamList& namedValues() const { return m_namedValues; }

    // Type.
    VNodeType* type() const { return m_type; }
    QString typeName() const;
    int typeId() const;
    QPixmap icon() const;
    int typeOperation(int nodeId, int operation, void* argument);

    // Editor state.
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    bool isAlwaysVisible() const { return m_isAlwaysVisible; }
    void setAlwaysVisible(bool visible) { m_isAlwaysVisible = visible; }
    QPointF position() const { return QPointF(m_x, m_y); }
    void setPosition(const QPointF& position);
    const VEvalStatus& status() const { return m_status; }
    int evalCount() const { return m_evalCount; }
    bool hasColor() const { return m_hasColor; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void clearColor();

    QJsonObject toJson() const;
    bool fromJson(const QJsonObject& json, const VDataTypeTable& types, QString* error);

private:
    VNodeType* m_type;
    bool m_dirty = true;
    VParamDict* m_params;
    bool m_selected = false;
    bool m_isAlwaysVisible = true;
    double m_x = 0.0;
    double m_y = 0.0;
    VEvalStatus m_status{VEvalStatus::Success};
    int m_evalCount = 0;
    VNodeOutput* m_output = nullptr;
    VNamedParamList m_namedValues;
    bool m_hasColor = false;
    QColor m_color = QColor(Qt::transparent);
};

} // namespace Velm
