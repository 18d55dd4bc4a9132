#pragma once
// What a node's compute reads its inputs through: the node's parameters, the
// controller that evaluates, and the caller's context pointer. A connected
// input makes the controller evaluate the source node first and yields that
// node's result; an unconnected one yields the parameter's own value.
//
// Reads by name apply to single-value parameters (VParamDef, VParamDefRange),
// tuple reads to VParamTuple; a name that is absent or of another kind reads
// as an unconnected parameter without value. Validated reads answer a status:
// (3, "Missing input %1"), (4, "Invalid input %1"),
// (2, "Input %1 should be of type %2 having %3"), the label for %1.
// Lives for one compute call on the evaluating thread; owns nothing.

#include "nodegraph/VDataRef.h"
#include "nodegraph/VEvalStatus.h"
#include "nodegraph/VInputValue.h"
#include "nodegraph/VParamPath.h"

#include <QVector>

namespace Velm {

class VDataType;
class VNodeGraphControllerBase;
class VParamBase;
class VParamDef;
class VParamDict;
class VParamTuple;

class VEvalContext
{
public:
    VEvalContext(VParamDict* params, VNodeGraphControllerBase* graph, void* context)
        : params(params), graph(graph), context(context)
    {}

    QString label(const QString& name) const;
    VParamBase* param(const QString& name) const;
    bool isConnected(const QString& name) const;
    bool hasValue(const QString& name) const;
    VDataRef value(const QString& name) const;

    // The connected node evaluated; on success *out becomes its result.
    VEvalStatus evaluateConnected(const QString& name, VDataRef* out) const;
    // Connected: the source's result (null after a failure); otherwise the own
    // value as stored, status 0. The status goes to *status when not null.
    VDataRef input(const QString& name, VEvalStatus* status) const;
    // The validated read; *out is untouched on failure and for an optional,
    // unconnected parameter.
    VEvalStatus getInput(const QString& name, VDataRef* out, bool optional = false) const;
    // The validated read with a type test (a null value passes it).
    VEvalStatus getTypedInput(const QString& name, VDataType* expected, VDataRef* out, bool optional = false) const;
    bool readInput(const QString& name, VDataType* expected, VDataRef* out, VEvalStatus* status,
                   bool optional = false) const;

    VInputValue lookup(const QString& name) const;
    // The lookup of the path's name, then the attributes along the path; a
    // missing attribute gives null data with status 0.
    VInputValue resolve(const VParamPath& path) const;
    QVector<VInputValue> resolveAll(const QVector<VParamPath>& paths) const;
    // One value per path, or an empty vector as soon as one path fails.
    QVector<VDataRef> collect(const QVector<VParamPath>& paths) const;
    // collect() as an object list; null when it is empty.
    VDataRef collectAsObjectList(const QVector<VParamPath>& paths) const;

    int tupleCount(const QString& name) const;
    // The index-th source node evaluated; its result whatever the status
    // (null for an index out of range, with a missing-input status).
    VDataRef tupleInput(const VParamTuple* tuple, int index, VEvalStatus* status) const;
    VDataRef tupleInput(const QString& name, int index, VEvalStatus* status) const;

    VParamDict* params;
    VNodeGraphControllerBase* graph;
    void* context;

private:
    VParamDef* singleValue(const QString& name) const;
    VEvalStatus evaluateNode(int nodeId, VDataRef* out) const;
};

} // namespace Velm
