#pragma once
// Owns the nodes of one graph and gives each an integer id (its index; a
// removed node leaves a hole, ids are never renumbered) and a name. Connects
// node outputs to node parameters, keeps the editor state of the nodes, marks
// nodes for recomputation when something upstream changes, evaluates nodes on
// request, and reports every change through its signals. No flow of the
// application creates one yet: the framework is exercised on its own.
//
// Connections keep the graph free of cycles and consistent: connectNodes
// refuses (false, nothing emitted) a source without output, an unknown node
// or parameter, a parameter that takes no connection, a single-value
// parameter that is already connected, a tuple position out of range and any
// connection that would close a cycle. Evaluation nests through the inputs
// and refuses (code 5) a node already being evaluated or nesting deeper than
// maxEvaluationDepth, so even a cycle made behind the controller's back ends.
// A node that is not dirty is not computed again: evaluate answers the status
// of its last computation (success, or the failure it had).
//
// Ownership: the controller owns its nodes; removeNode hands one back to the
// caller; the destructor deletes the rest. Operations on ids that name no
// node do nothing (queries answer null, -1, false or empty).
// Threads: one thread (the GUI thread in an editor); signals are emitted
// synchronously and no locks are taken.
//
//     Velm::VNodeGraphController graph;
//     const int a = graph.addNode(type.createNode(), graph.uniqueName("Add"));
//     const int b = graph.addNode(type.createNode(), graph.uniqueName("Add"));
//     graph.connectNodes(a, b, "left", 0);   // b.left now reads a's result
//     graph.evaluate(b, nullptr);            // computes a, then b

#include "nodegraph/VEvalStatus.h"
#include "nodegraph/VNode.h"
#include "nodegraph/VNodeGraphControllerBase.h"

#include <QPointF>
#include <QSet>
#include <QVector>

namespace Velm {

class VParamDef;
class VParamTuple;

class VNodeGraphController : public VNodeGraphControllerBase
{
    Q_OBJECT

public:
    // Largest id a node may take: ids index a vector, so a document cannot
    // ask for gigabytes of holes.
    static constexpr int maxNodeId = 1000000;
    // Nesting of source evaluations inside one evaluate call.
    static constexpr int maxEvaluationDepth = 1000;

    explicit VNodeGraphController(QObject* parent = nullptr);
    ~VNodeGraphController() override;

    // Evaluation.
    VEvalStatus evaluate(int nodeId, void* context) override;
    VDataRef result(int nodeId) const override;
    bool hasOutput(int nodeId) const override;
    // Marks the node and everything downstream of it dirty.
    void invalidate(int nodeId);
    void invalidateAlwaysRecompute();
    void requestEvaluate();
    void requestRedraw();

    // Graph building. addNode takes ownership and answers the new id; the
    // name is not tested (see uniqueName).
    virtual int addNode(VNode* node, const QString& name);
    // Takes ownership when it succeeds: false for a negative id, an id beyond
    // maxNodeId or one that names a node already.
    virtual bool insertNode(VNode* node, int id, const QString& name);
    // The node leaves the graph (a hole stays) and returns to the caller;
    // connections are not touched, so disconnect them first. Null when there
    // is no node at the id.
    virtual VNode* removeNode(int id);
    virtual void renameNode(int id, const QString& name);
    virtual bool connectNodes(int srcNodeId, int dstNodeId, const QString& paramName, int index);
    virtual bool connectNodesAt(int srcNodeId, int dstNodeId, int paramIndex, int index);
    // False, with nothing emitted, when the parameter has no source there.
    virtual bool disconnectNodes(int dstNodeId, const QString& paramName, int index);
    // The value of a single-value parameter; false for other parameters.
    bool setParamValue(int id, const QString& name, const VDataRef& value);
    bool setParamValueAt(int id, int paramIndex, const VDataRef& value);

    // Editor state.
    virtual void setSelection(const QVector<int>& ids);
    virtual void clearSelection();
    virtual void setNodeSelected(int id, bool selected);
    virtual void setNodeAlwaysVisible(int id, bool visible);
    virtual void setNodePosition(int id, const QPointF& position);
    void setNodeColor(int id, const QColor& color);
    void clearNodeColor(int id);

    // Queries.
    VNode* node(int id) const;
    bool hasNode(int id) const { return node(id) != nullptr; }
    // One past the largest id ever used (holes included).
    int idCount() const { return m_nodes.size(); }
    QString nodeName(int id) const;
    QVector<int> nodeIds() const;
    QVector<int> selectedNodeIds() const;
    QVector<int> nodeTypeIds() const;
    bool hasName(const QString& name) const;
    // base01, base02, ... base10, ... base100: the first no node is named.
    QString uniqueName(const QString& base) const;
    // The source's output feeds that node's parameter (any position).
    bool hasConnection(int srcNodeId, int dstNodeId, const QString& paramName) const;
    // The source is the destination or lies downstream of it.
    bool wouldCreateCycle(int srcNodeId, int dstNodeId) const;

    VNodeType* nodeType(int id) const;
    int nodeTypeId(int id) const;
    QPixmap nodeIcon(int id) const;
    QString nodeDocumentationUrl(int id) const;
    bool isNodeSelected(int id) const;
    bool isNodeAlwaysVisible(int id) const;
    QPointF nodePosition(int id) const;
    bool nodeHasColor(int id) const;
    QColor nodeColor(int id) const;
    VEvalStatus nodeStatus(int id) const;
    bool isNodeDirty(int id) const;

    int paramCount(int id) const;
    VParamBase* param(int id, const QString& name) const;
    VParamBase* paramAt(int id, int paramIndex) const;
    QString paramName(int id, int paramIndex) const;
    QString paramLabel(int id, const QString& name) const;
    bool paramFlag(int id, int paramIndex) const;
    int paramKind(int id, const QString& name) const;
    int paramIndex(int id, const QString& name) const;
    VDataRef paramValue(int id, const QString& name) const;
    bool paramHasValue(int id, const QString& name) const;
    bool paramIsConnected(int id, const QString& name) const;
    // -1 when not connected or not a single-value parameter.
    int paramSourceId(int id, const QString& name) const;
    QString paramTypeName(int id, const QString& name) const;
    QColor paramTypeColor(int id, const QString& name) const;

    QString outputTypeName(int id) const;
    QColor outputTypeColor(int id) const;
    int outputTypeId(int id) const;
    QVector<VConnection> connections(int id) const;
    int connectionCount(int id) const;

    VBoundingBox nodeBounds(int id) const;
    VDataRef namedValue(int id, const QString& name) const;
    bool namedValueIsNull(int id, const QString& name) const;
    int nodeOperation(int id, int operation, void* argument, void* result);
    int typeOperation(int id, int operation, void* argument);

signals:
    void nodeComputed(int nodeId, Velm::VEvalStatus status);
    void nodeAdded(int nodeId);
    void beforeNodeRemoved(int nodeId);
    void nodeRemoved(int nodeId);
    void nodesSelectionChanged();
    void nodeParamChanged(int nodeId, const QString& param);
    void nodePropertyChanged(int nodeId);
    void nodesConnected(int srcNodeId, int dstNodeId, const QString& paramName, int index);
    void nodesDisconnected(int srcNodeId, int dstNodeId, const QString& paramName, int index);
    void evaluateRequested();
    void redrawRequested();

private:
    VParamDef* singleValueParam(int id, const QString& name) const;
    // Shifts the positions recorded for a tuple's inputs at or after from.
    // Only the tuple's own sources can hold such connections: the work grows
    // with the tuple and their outputs, not with the graph.
    void shiftTupleConnections(const VParamTuple* tuple, int dstNodeId, const QString& paramName, int from, int delta);

    QVector<VNode*> m_nodes;
    QVector<QString> m_names;
    QSet<int> m_evaluating;
};

} // namespace Velm
