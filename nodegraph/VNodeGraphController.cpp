/*
 * Keeps the nodes in a list where a node's position is its id, with the names in a parallel list,
 * and builds, evaluates and queries the graph by id. A connection is recorded at both ends, in the
 * target's parameter and in the source's output; connecting and disconnecting update both and then
 * dirty everything downstream. evaluate() computes a node only when it is dirty and can be
 * re-entered through the context it hands to the node, with m_evaluating holding the ids in
 * progress. Signals follow the change they announce, except beforeNodeRemoved.
 */
#include "nodegraph/VNodeGraphController.h"

#include "nodegraph/VEvalContext.h"
#include "nodegraph/VNodeType.h"
#include "nodegraph/VParamDef.h"
#include "nodegraph/VParamTuple.h"

namespace Velm {

VNodeGraphController::VNodeGraphController(QObject* parent) : VNodeGraphControllerBase(parent)
{
    // Registered under its full name so that the status can travel as a signal argument over
    // queued connections.
    qRegisterMetaType<Velm::VEvalStatus>("Velm::VEvalStatus");
}

VNodeGraphController::~VNodeGraphController()
{
    // Slots of removed nodes are null, which delete ignores; nodes handed back by removeNode() are
    // no longer in the list.
    qDeleteAll(m_nodes);
}

VNode* VNodeGraphController::node(int id) const
{
    // Null both for an id out of range and for an empty slot within it, so callers need one test
    // only.
    return id >= 0 && id < m_nodes.size() ? m_nodes.at(id) : nullptr;
}

// ---------------------------------------------------------------- evaluation

VEvalStatus VNodeGraphController::evaluate(int nodeId, void* context)
{
    VNode* n = node(nodeId);
    if (!n)
        return VEvalStatus(VEvalStatus::Refused, QStringLiteral("No node %1").arg(nodeId));
    if (!n->dirty()) {
        // Up to date: the last outcome stands, so a node that failed keeps
        // failing for its readers until something changes.
        const VEvalStatus last = n->status();
        // Listeners are told even though nothing ran, so each request for an existing, clean node
        // yields a signal.
        emit nodeComputed(nodeId, last);
        return last;
    }
    // A node still being computed is reached again only around a cycle.
    if (m_evaluating.contains(nodeId))
        return VEvalStatus(VEvalStatus::Refused, QStringLiteral("Cycle of connections through node %1").arg(nodeId));
    // Each running node is in the set exactly once, so its size is the current nesting depth. The
    // limit bounds the recursion on long chains of dirty nodes.
    if (m_evaluating.size() >= maxEvaluationDepth)
        return VEvalStatus(VEvalStatus::Refused, QStringLiteral("Evaluation nested too deeply at node %1").arg(nodeId));

    m_evaluating.insert(nodeId);
    const VEvalContext evalContext(n->params(), this, context);
    const VEvalStatus status = n->evaluate(evalContext, context);
    // Removed before the signal, so a slot that evaluates this node again is not taken for a
    // cycle.
    m_evaluating.remove(nodeId);
    emit nodeComputed(nodeId, status);
    return status;
}

VDataRef VNodeGraphController::result(int nodeId) const
{
    // Hands out the stored result without computing; for a dirty node it may be out of date until
    // evaluate() runs.
    VNode* n = node(nodeId);
    return n ? n->result() : VDataRef();
}

bool VNodeGraphController::hasOutput(int nodeId) const
{
    VNode* n = node(nodeId);
    return n && n->hasOutput();
}

// Dirties the node and all nodes reachable through output connections. Nodes that are already
// dirty are walked through as well, since those behind them may be clean.
void VNodeGraphController::invalidate(int nodeId)
{
    if (!node(nodeId))
        return;
    // The walk costs what it reaches, not the id range: connecting is done
    // once per input when a document loads.
    QSet<int> visited{nodeId};
    QVector<int> pending{nodeId};
    while (!pending.isEmpty()) {
        VNode* n = m_nodes.at(pending.takeLast());
        n->setDirty(true);
        if (!n->hasOutput())
            continue;
        for (const VConnection& c : n->output()->connections()) {
            // Connections to ids without a node are skipped, which keeps the unchecked
            // m_nodes.at() above valid. Marking on queueing means a node reached twice is handled
            // once: with 1 to 2, 1 to 3, 2 to 4 and 3 to 4, node 4 is queued once.
            if (node(c.nodeId) && !visited.contains(c.nodeId)) {
                visited.insert(c.nodeId);
                pending.append(c.nodeId);
            }
        }
    }
}

void VNodeGraphController::invalidateAlwaysRecompute()
{
    // Each such node takes its downstream nodes with it, because their results depend on the fresh
    // one.
    for (int id = 0; id < m_nodes.size(); ++id) {
        if (m_nodes.at(id) && m_nodes.at(id)->alwaysRecompute())
            invalidate(id);
    }
}

void VNodeGraphController::requestEvaluate()
{
    emit evaluateRequested();
}

void VNodeGraphController::requestRedraw()
{
    emit redrawRequested();
}

// ------------------------------------------------------------ graph building

int VNodeGraphController::addNode(VNode* node, const QString& name)
{
    // The new id is one past the last slot, so gaps left by removed nodes are not reused here.
    const int id = m_nodes.size();
    m_nodes.append(node);
    m_names.append(name);
    emit nodeAdded(id);
    return id;
}

bool VNodeGraphController::insertNode(VNode* node, int id, const QString& name)
{
    // On refusal nothing is stored and the node stays the caller's. A taken id is refused rather
    // than replaced.
    if (!node || id < 0 || id > maxNodeId || hasNode(id))
        return false;
    // Growing fills the gap with null nodes and empty names: id 5 in an empty graph leaves slots 0
    // to 4 free for later inserts, while addNode() would continue at 6.
    if (id >= m_nodes.size()) {
        m_nodes.resize(id + 1);
        m_names.resize(id + 1);
    }
    m_nodes[id] = node;
    m_names[id] = name;
    emit nodeAdded(id);
    return true;
}

// Takes the node out of the graph and hands it to the caller, who must delete it. Connections are
// not undone here, so other nodes may still name this id; the graph walks skip such ids.
VNode* VNodeGraphController::removeNode(int id)
{
    VNode* n = node(id);
    if (!n)
        return nullptr;
    // Sent while the node can still be looked up by its id.
    emit beforeNodeRemoved(id);
    // The slot is emptied, not erased, because erasing would shift the ids of all later nodes.
    m_nodes[id] = nullptr;
    m_names[id] = QString();
    emit nodeRemoved(id);
    return n;
}

void VNodeGraphController::renameNode(int id, const QString& name)
{
    if (!hasNode(id) || m_names.at(id) == name)
        return;
    m_names[id] = name;
    emit nodePropertyChanged(id);
}

// A connection from source to target closes a cycle exactly when the source can already be reached
// from the target. With 1 to 2 and 2 to 3 in place, connecting 3 to 1 starts at 1, passes 2 and
// finds 3, so the answer is true.
bool VNodeGraphController::wouldCreateCycle(int srcNodeId, int dstNodeId) const
{
    if (srcNodeId == dstNodeId)
        return true;
    if (!hasNode(dstNodeId))
        return false;
    QSet<int> visited{dstNodeId};
    QVector<int> pending{dstNodeId};
    while (!pending.isEmpty()) {
        VNode* n = m_nodes.at(pending.takeLast());
        if (!n->hasOutput())
            continue;
        for (const VConnection& c : n->output()->connections()) {
            if (c.nodeId == srcNodeId)
                return true;
            // Only ids that have a node are queued, so the lookup at the top of the loop is never
            // null.
            if (node(c.nodeId) && !visited.contains(c.nodeId)) {
                visited.insert(c.nodeId);
                pending.append(c.nodeId);
            }
        }
    }
    return false;
}

// Renumbers the records that the sources of a tuple keep about it, for inputs at position from and
// beyond. With sources 4, 5, 4 and an insert at 1, the call uses from 1 and delta 1: node 5's
// record goes from 1 to 2, node 4's second from 2 to 3, and its first stays at 0.
void VNodeGraphController::shiftTupleConnections(const VParamTuple* tuple, int dstNodeId, const QString& paramName,
                                                 int from, int delta)
{
    QSet<int> sources;
    for (int id : tuple->connectedNodeIds()) {
        VNode* n = node(id);
        // A source may feed several inputs of the tuple. Its whole output is scanned on the first
        // visit, so a second visit would shift the same records twice.
        if (!n || !n->hasOutput() || sources.contains(id))
            continue;
        sources.insert(id);
        VNodeOutput* output = n->output();
        for (int i = 0; i < output->count(); ++i) {
            const VConnection& c = output->connection(i);
            if (c.nodeId == dstNodeId && c.paramName == paramName && c.index >= from)
                output->setConnection(i, VConnection(c.nodeId, c.paramName, c.index + delta));
        }
    }
}

// Makes all its checks before the first change, so a false answer leaves the graph untouched.
bool VNodeGraphController::connectNodes(int srcNodeId, int dstNodeId, const QString& paramName, int index)
{
    VNode* src = node(srcNodeId);
    VNode* dst = node(dstNodeId);
    if (!src || !dst || !src->hasOutput())
        return false;
    VParamBase* p = dst->param(paramName);
    if (!p)
        return false;
    if (p->isSingleValue()) {
        // A single value takes one source; the old one must be disconnected before another can be
        // connected.
        if (static_cast<VParamDef*>(p)->isConnected())
            return false;
    } else if (p->kind() == VParamBase::KindTuple) {
        // An index equal to the count is allowed and appends.
        if (index < 0 || index > static_cast<VParamTuple*>(p)->count())
            return false;
    } else {
        return false;
    }
    // Comes after the cheaper checks, as it may walk everything downstream of the target.
    if (wouldCreateCycle(srcNodeId, dstNodeId))
        return false;

    if (p->isSingleValue()) {
        static_cast<VParamDef*>(p)->setConnectedNodeId(srcNodeId);
    } else {
        auto* tuple = static_cast<VParamTuple*>(p);
        // Appending (as a document's inputs are restored) moves no other input.
        if (index < tuple->count())
            shiftTupleConnections(tuple, dstNodeId, paramName, index, 1);
        // Follows the shift, which needs the source list as it was before the new input.
        tuple->insert(index, srcNodeId);
    }
    // Added after the shift: were it already there and the source fed this tuple before, the new
    // record would be moved to index + 1. A single value records the index as passed.
    src->output()->append(VConnection(dstNodeId, paramName, index));
    // Only the target side is affected; the source's own result does not depend on who reads it.
    invalidate(dstNodeId);
    emit nodesConnected(srcNodeId, dstNodeId, paramName, index);
    return true;
}

bool VNodeGraphController::connectNodesAt(int srcNodeId, int dstNodeId, int paramIndex, int index)
{
    VNode* dst = node(dstNodeId);
    if (!dst || paramIndex < 0 || paramIndex >= dst->paramCount())
        return false;
    return connectNodes(srcNodeId, dstNodeId, dst->paramName(paramIndex), index);
}

// Removes the connection at both ends. The index selects the input of a tuple; for a single value
// it is not used to find the connection, only passed on in the signal.
bool VNodeGraphController::disconnectNodes(int dstNodeId, const QString& paramName, int index)
{
    VNode* dst = node(dstNodeId);
    VParamBase* p = dst ? dst->param(paramName) : nullptr;
    if (!p)
        return false;

    int srcNodeId = -1;
    if (p->isSingleValue()) {
        auto* single = static_cast<VParamDef*>(p);
        if (!single->isConnected())
            return false;
        // Read before the connection is cleared, since it is needed to find the source's record
        // and for the signal.
        srcNodeId = single->connectedNodeId();
        single->clearConnection();
        // One source feeds a single value: its connection is the one to
        // this parameter, whatever position it was recorded with.
        if (VNode* src = node(srcNodeId); src && src->hasOutput()) {
            VNodeOutput* output = src->output();
            for (int i = 0; i < output->count(); ++i) {
                if (output->connection(i).nodeId == dstNodeId && output->connection(i).paramName == paramName) {
                    output->removeAt(i);
                    break;
                }
            }
        }
    } else if (p->kind() == VParamBase::KindTuple) {
        auto* tuple = static_cast<VParamTuple*>(p);
        if (index < 0 || index >= tuple->count())
            return false;
        // The source id has to be taken before the removal, after which this position belongs to
        // the next input.
        srcNodeId = tuple->connectedNodeId(index);
        tuple->removeAt(index);
        if (VNode* src = node(srcNodeId); src && src->hasOutput())
            src->output()->removeOne(VConnection(dstNodeId, paramName, index));
        // Closes the gap: with three inputs and index 0 removed, the records at 1 and 2 become 0
        // and 1.
        shiftTupleConnections(tuple, dstNodeId, paramName, index + 1, -1);
    } else {
        return false;
    }
    invalidate(dstNodeId);
    emit nodesDisconnected(srcNodeId, dstNodeId, paramName, index);
    return true;
}

bool VNodeGraphController::setParamValue(int id, const QString& name, const VDataRef& value)
{
    // Null for a missing node, a missing parameter or a tuple, so values are set on single-value
    // parameters only.
    VParamDef* p = singleValueParam(id, name);
    if (!p)
        return false;
    p->setValue(value);
    // Dirties the node and those downstream before the signal, so a listener that evaluates at
    // once gets the new value used.
    invalidate(id);
    emit nodeParamChanged(id, name);
    return true;
}

bool VNodeGraphController::setParamValueAt(int id, int paramIndex, const VDataRef& value)
{
    VNode* n = node(id);
    if (!n || paramIndex < 0 || paramIndex >= n->paramCount())
        return false;
    return setParamValue(id, n->paramName(paramIndex), value);
}

// -------------------------------------------------------------- editor state

void VNodeGraphController::setSelection(const QVector<int>& ids)
{
    // The new selection replaces the old one. Ids without a node are ignored, repeated ids do no
    // harm, and one signal covers the whole change, even if nothing differs.
    for (VNode* n : qAsConst(m_nodes)) {
        if (n)
            n->setSelected(false);
    }
    for (int id : ids) {
        if (VNode* n = node(id))
            n->setSelected(true);
    }
    emit nodesSelectionChanged();
}

void VNodeGraphController::clearSelection()
{
    setSelection({});
}

void VNodeGraphController::setNodeSelected(int id, bool selected)
{
    VNode* n = node(id);
    if (!n)
        return;
    n->setSelected(selected);
    emit nodesSelectionChanged();
}

void VNodeGraphController::setNodeAlwaysVisible(int id, bool visible)
{
    VNode* n = node(id);
    if (!n)
        return;
    // Like the position and colour setters below, this announces a property change without
    // dirtying the node, so no result is recomputed.
    n->setAlwaysVisible(visible);
    emit nodePropertyChanged(id);
}

void VNodeGraphController::setNodePosition(int id, const QPointF& position)
{
    VNode* n = node(id);
    if (!n)
        return;
    n->setPosition(position);
    emit nodePropertyChanged(id);
}

void VNodeGraphController::setNodeColor(int id, const QColor& color)
{
    VNode* n = node(id);
    if (!n)
        return;
    n->setColor(color);
    emit nodePropertyChanged(id);
}

void VNodeGraphController::clearNodeColor(int id)
{
    VNode* n = node(id);
    if (!n)
        return;
    n->clearColor();
    emit nodePropertyChanged(id);
}

// ------------------------------------------------------------------- queries

QString VNodeGraphController::nodeName(int id) const
{
    return hasNode(id) ? m_names.at(id) : QString();
}

QVector<int> VNodeGraphController::nodeIds() const
{
    QVector<int> ids;
    // Ascending ids, with empty slots left out; the ids need not be contiguous.
    for (int id = 0; id < m_nodes.size(); ++id) {
        if (m_nodes.at(id))
            ids.append(id);
    }
    return ids;
}

QVector<int> VNodeGraphController::selectedNodeIds() const
{
    QVector<int> ids;
    for (int id = 0; id < m_nodes.size(); ++id) {
        if (m_nodes.at(id) && m_nodes.at(id)->selected())
            ids.append(id);
    }
    return ids;
}

// One entry per node in id order, repeats included, and -1 for a node without a type. Empty slots
// are skipped, so positions here are not node ids.
QVector<int> VNodeGraphController::nodeTypeIds() const
{
    QVector<int> ids;
    for (VNode* n : m_nodes) {
        if (n)
            ids.append(n->typeId());
    }
    return ids;
}

bool VNodeGraphController::hasName(const QString& name) const
{
    for (int id = 0; id < m_nodes.size(); ++id) {
        // The node test keeps the empty names of vacant slots from matching an empty search name.
        if (m_nodes.at(id) && m_names.at(id) == name)
            return true;
    }
    return false;
}

QString VNodeGraphController::uniqueName(const QString& base) const
{
    // Counts up from 1, padded to at least two digits: for base "Box" with "Box01" taken the
    // answer is "Box02", and after "Box99" comes "Box100". The bare base is never returned. The
    // name is not reserved, so asking twice before adding a node gives the same one.
    for (int n = 1;; ++n) {
        const QString candidate = base + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!hasName(candidate))
            return candidate;
    }
}

// Answers from the source's records and ignores the index, so for a tuple any input fed by the
// source counts.
bool VNodeGraphController::hasConnection(int srcNodeId, int dstNodeId, const QString& paramName) const
{
    VNode* src = node(srcNodeId);
    if (!src || !src->hasOutput())
        return false;
    for (const VConnection& c : src->output()->connections()) {
        if (c.nodeId == dstNodeId && c.paramName == paramName)
            return true;
    }
    return false;
}

VNodeType* VNodeGraphController::nodeType(int id) const
{
    VNode* n = node(id);
    return n ? n->type() : nullptr;
}

int VNodeGraphController::nodeTypeId(int id) const
{
    VNode* n = node(id);
    // The answer -1 covers both a missing node and a node without a type.
    return n ? n->typeId() : -1;
}

QPixmap VNodeGraphController::nodeIcon(int id) const
{
    VNode* n = node(id);
    return n ? n->icon() : QPixmap();
}

QString VNodeGraphController::nodeDocumentationUrl(int id) const
{
    VNodeType* type = nodeType(id);
    return type ? type->documentationUrl() : QString();
}

bool VNodeGraphController::isNodeSelected(int id) const
{
    VNode* n = node(id);
    return n && n->selected();
}

bool VNodeGraphController::isNodeAlwaysVisible(int id) const
{
    VNode* n = node(id);
    return n && n->isAlwaysVisible();
}

QPointF VNodeGraphController::nodePosition(int id) const
{
    VNode* n = node(id);
    return n ? n->position() : QPointF();
}

bool VNodeGraphController::nodeHasColor(int id) const
{
    VNode* n = node(id);
    return n && n->hasColor();
}

QColor VNodeGraphController::nodeColor(int id) const
{
    VNode* n = node(id);
    return n ? n->color() : QColor();
}

VEvalStatus VNodeGraphController::nodeStatus(int id) const
{
    VNode* n = node(id);
    return n ? n->status() : VEvalStatus();
}

bool VNodeGraphController::isNodeDirty(int id) const
{
    VNode* n = node(id);
    return n && n->dirty();
}

int VNodeGraphController::paramCount(int id) const
{
    VNode* n = node(id);
    return n ? n->paramCount() : 0;
}

VParamBase* VNodeGraphController::param(int id, const QString& name) const
{
    VNode* n = node(id);
    return n ? n->param(name) : nullptr;
}

VParamBase* VNodeGraphController::paramAt(int id, int paramIndex) const
{
    VNode* n = node(id);
    // The range is tested here because VNode forwards the position to its dictionary without a
    // check of its own.
    return n && paramIndex >= 0 && paramIndex < n->paramCount() ? n->paramAt(paramIndex) : nullptr;
}

QString VNodeGraphController::paramName(int id, int paramIndex) const
{
    VNode* n = node(id);
    return n && paramIndex >= 0 && paramIndex < n->paramCount() ? n->paramName(paramIndex) : QString();
}

QString VNodeGraphController::paramLabel(int id, const QString& name) const
{
    VNode* n = node(id);
    return n ? n->paramLabel(name) : QString();
}

bool VNodeGraphController::paramFlag(int id, int paramIndex) const
{
    VNode* n = node(id);
    return n && paramIndex >= 0 && paramIndex < n->paramCount() && n->paramFlag(paramIndex);
}

int VNodeGraphController::paramKind(int id, const QString& name) const
{
    VNode* n = node(id);
    return n ? n->paramKind(name) : -1;
}

int VNodeGraphController::paramIndex(int id, const QString& name) const
{
    VNode* n = node(id);
    return n ? n->paramIndex(name) : -1;
}

// The gate for the cast to VParamDef: tuples and other kinds come back as null, and the value
// queries below turn that into their empty answers.
VParamDef* VNodeGraphController::singleValueParam(int id, const QString& name) const
{
    VParamBase* p = param(id, name);
    return p && p->isSingleValue() ? static_cast<VParamDef*>(p) : nullptr;
}

VDataRef VNodeGraphController::paramValue(int id, const QString& name) const
{
    VParamDef* p = singleValueParam(id, name);
    return p ? p->value() : VDataRef();
}

bool VNodeGraphController::paramHasValue(int id, const QString& name) const
{
    VParamDef* p = singleValueParam(id, name);
    return p && p->hasValue();
}

bool VNodeGraphController::paramIsConnected(int id, const QString& name) const
{
    VParamBase* p = param(id, name);
    if (!p)
        return false;
    // A tuple counts as connected once it has at least one input.
    if (p->kind() == VParamBase::KindTuple)
        return static_cast<VParamTuple*>(p)->count() > 0;
    return p->isSingleValue() && static_cast<VParamDef*>(p)->isConnected();
}

int VNodeGraphController::paramSourceId(int id, const QString& name) const
{
    VParamDef* p = singleValueParam(id, name);
    // Also -1 for a tuple, which can have several sources and so has no single id to give.
    return p ? p->connectedNodeId() : -1;
}

QString VNodeGraphController::paramTypeName(int id, const QString& name) const
{
    VParamBase* p = param(id, name);
    // Tuples are handled first, because singleValueParam() returns null for them and their type
    // would read as empty.
    if (p && p->kind() == VParamBase::KindTuple)
        return VDataType::nameOf(static_cast<VParamTuple*>(p)->dataType());
    VParamDef* single = singleValueParam(id, name);
    return single ? single->dataTypeName() : QString();
}

QColor VNodeGraphController::paramTypeColor(int id, const QString& name) const
{
    VParamBase* p = param(id, name);
    if (p && p->kind() == VParamBase::KindTuple)
        return VDataType::colorOf(static_cast<VParamTuple*>(p)->dataType());
    VParamDef* single = singleValueParam(id, name);
    return single ? single->dataTypeColor() : QColor();
}

QString VNodeGraphController::outputTypeName(int id) const
{
    VNode* n = node(id);
    return n ? n->outputTypeName() : QString();
}

QColor VNodeGraphController::outputTypeColor(int id) const
{
    VNode* n = node(id);
    return n ? n->outputTypeColor() : QColor();
}

int VNodeGraphController::outputTypeId(int id) const
{
    VNode* n = node(id);
    return n ? n->outputTypeId() : -1;
}

QVector<VConnection> VNodeGraphController::connections(int id) const
{
    VNode* n = node(id);
    // Returned by value, so the caller can connect or disconnect nodes while looping over it.
    return n && n->hasOutput() ? n->output()->connections() : QVector<VConnection>();
}

int VNodeGraphController::connectionCount(int id) const
{
    VNode* n = node(id);
    return n ? n->connectionCount() : 0;
}

VBoundingBox VNodeGraphController::nodeBounds(int id) const
{
    VNode* n = node(id);
    return n ? n->bounds() : VBoundingBox();
}

VDataRef VNodeGraphController::namedValue(int id, const QString& name) const
{
    VNode* n = node(id);
    return n ? n->namedValue(name) : VDataRef();
}

bool VNodeGraphController::namedValueIsNull(int id, const QString& name) const
{
    VNode* n = node(id);
    // A missing node reads as null, in line with namedValue(), which returns a null handle for it.
    return !n || n->namedValueIsNull(name);
}

int VNodeGraphController::nodeOperation(int id, int operation, void* argument, void* result)
{
    VNode* n = node(id);
    // The base node also answers 0, so 0 does not tell a missing node from one without operations.
    return n ? n->nodeOperation(operation, argument, result) : 0;
}

int VNodeGraphController::typeOperation(int id, int operation, void* argument)
{
    VNode* n = node(id);
    // The id is passed along because a node does not store its own.
    return n ? n->typeOperation(id, operation, argument) : 0;
}

} // namespace Velm
