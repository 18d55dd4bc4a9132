/*
 * Reads a node's inputs by name, by attribute path or by tuple index. A connected input goes
 * through evaluateNode, which has the controller compute the source and then fetches its result;
 * an unconnected one falls back to the parameter's own value. The read variants differ in what
 * they report and in how strictly they treat missing values. No result is kept here, so every read
 * of a connected input asks the controller again.
 */
#include "nodegraph/VEvalContext.h"

#include "nodegraph/VDataType.h"
#include "nodegraph/VDataTypeObjectList.h"
#include "nodegraph/VNodeGraphControllerBase.h"
#include "nodegraph/VParamDef.h"
#include "nodegraph/VParamDict.h"
#include "nodegraph/VParamTuple.h"

namespace Velm {

VParamDef* VEvalContext::singleValue(const QString& name) const
{
    VParamBase* found = param(name);
    // The kind is tested before the cast; an absent name or a tuple gives null, which the callers
    // treat as neither connected nor holding a value.
    return found && found->isSingleValue() ? static_cast<VParamDef*>(found) : nullptr;
}

QString VEvalContext::label(const QString& name) const
{
    return params ? params->label(name) : QString();
}

VParamBase* VEvalContext::param(const QString& name) const
{
    return params ? params->param(name) : nullptr;
}

bool VEvalContext::isConnected(const QString& name) const
{
    VParamDef* p = singleValue(name);
    return p && p->isConnected();
}

bool VEvalContext::hasValue(const QString& name) const
{
    VParamDef* p = singleValue(name);
    return p && p->hasValue();
}

VDataRef VEvalContext::value(const QString& name) const
{
    VParamDef* p = singleValue(name);
    return p ? p->value() : VDataRef();
}

// The one place where this class starts an evaluation. On an error *out stays untouched, and
// callers rely on that to keep their null handle.
VEvalStatus VEvalContext::evaluateNode(int nodeId, VDataRef* out) const
{
    if (!graph)
        return VEvalStatus(VEvalStatus::Refused, QStringLiteral("No graph to evaluate node %1").arg(nodeId));
    const VEvalStatus status = graph->evaluate(nodeId, context);
    if (!status.isError())
        *out = graph->result(nodeId);
    return status;
}

VEvalStatus VEvalContext::evaluateConnected(const QString& name, VDataRef* out) const
{
    VParamDef* p = singleValue(name);
    // An absent name or a parameter of another kind passes id -1 to the controller, so callers
    // test isConnected() first when they want the fallback to the own value.
    return evaluateNode(p ? p->connectedNodeId() : -1, out);
}

// The lenient read: an unconnected parameter without a value still answers Success with whatever
// value() holds, where getInput() reports a missing input.
VDataRef VEvalContext::input(const QString& name, VEvalStatus* status) const
{
    VDataRef result;
    VEvalStatus answer(VEvalStatus::Success);
    if (isConnected(name))
        answer = evaluateConnected(name, &result);
    else
        result = value(name);
    if (status)
        *status = answer;
    return answer.isError() ? VDataRef() : result;
}

// The order of the cases matters: connection first, then the optional exit, then the own value. An
// optional, unconnected parameter therefore succeeds without its own value being read.
VEvalStatus VEvalContext::getInput(const QString& name, VDataRef* out, bool optional) const
{
    if (isConnected(name)) {
        VDataRef result;
        // The source's own code and message are replaced by InvalidInput with this input's label,
        // so the error names the input of the reading node.
        if (evaluateConnected(name, &result).isError())
            return VEvalStatus(VEvalStatus::InvalidInput, QStringLiteral("Invalid input %1").arg(label(name)));
        *out = result;
        return VEvalStatus(VEvalStatus::Success);
    }
    if (optional)
        return VEvalStatus(VEvalStatus::Success);
    if (hasValue(name)) {
        *out = value(name);
        return VEvalStatus(VEvalStatus::Success);
    }
    return VEvalStatus(VEvalStatus::MissingInput, QStringLiteral("Missing input %1").arg(label(name)));
}

VEvalStatus VEvalContext::getTypedInput(const QString& name, VDataType* expected, VDataRef* out, bool optional) const
{
    VDataRef read;
    const VEvalStatus status = getInput(name, &read, optional);
    if (status.isError())
        return status;
    // A null read passes without a type test and is written to *out. So an optional, unconnected
    // input sets *out to null here, whereas getInput() leaves it as it was. Types are compared by
    // pointer, which works because each kind has one instance.
    if (read.isNull() || read.type() == expected) {
        *out = read;
        return VEvalStatus(VEvalStatus::Success);
    }
    return VEvalStatus(VEvalStatus::WrongType, QStringLiteral("Input %1 should be of type %2 having %3")
                                                   .arg(label(name), VDataType::nameOf(expected), read.typeName()));
}

bool VEvalContext::readInput(const QString& name, VDataType* expected, VDataRef* out, VEvalStatus* status,
                             bool optional) const
{
    const VEvalStatus answer = getTypedInput(name, expected, out, optional);
    if (status)
        *status = answer;
    return !answer.isError();
}

// Tells a failed source from an absent value without building a message; resolve() extends this
// with attribute paths.
VInputValue VEvalContext::lookup(const QString& name) const
{
    if (isConnected(name)) {
        VDataRef result;
        if (evaluateConnected(name, &result).isError())
            return VInputValue(VInputValue::SourceFailed, VDataRef());
        return VInputValue(VInputValue::Found, result);
    }
    if (hasValue(name))
        return VInputValue(VInputValue::Found, value(name));
    return VInputValue(VInputValue::NoValue, VDataRef());
}

VInputValue VEvalContext::resolve(const VParamPath& path) const
{
    VInputValue answer = lookup(path.name());
    if (answer.status != VInputValue::Found)
        return answer;
    // A missing attribute turns the data into a null handle, and attributes of a null handle are
    // null again, so the walk needs no test and the status stays Found.
    for (const QString& part : path.path())
        answer.data = answer.data.attribute(part);
    return answer;
}

QVector<VInputValue> VEvalContext::resolveAll(const QVector<VParamPath>& paths) const
{
    QVector<VInputValue> answers;
    answers.reserve(paths.size());
    for (const VParamPath& path : paths)
        answers.append(resolve(path));
    return answers;
}

// Stricter than resolveAll(): a failed source, a missing value or a missing attribute discards the
// values gathered so far. An empty answer also results from an empty list of paths, so it does not
// by itself prove a failure.
QVector<VDataRef> VEvalContext::collect(const QVector<VParamPath>& paths) const
{
    QVector<VDataRef> values;
    values.reserve(paths.size());
    for (const VParamPath& path : paths) {
        VDataRef current;
        if (isConnected(path.name())) {
            if (evaluateConnected(path.name(), &current).isError())
                return {};
        } else if (hasValue(path.name())) {
            current = value(path.name());
        } else {
            return {};
        }
        for (const QString& part : path.path()) {
            // Tested before the step, since attribute() alone would yield a null handle and hide
            // the gap. A null handle has no attributes and so fails here too.
            if (!current.hasAttribute(part))
                return {};
            current = current.attribute(part);
        }
        values.append(current);
    }
    return values;
}

VDataRef VEvalContext::collectAsObjectList(const QVector<VParamPath>& paths) const
{
    const QVector<VDataRef> values = collect(paths);
    return values.isEmpty() ? VDataRef() : makeObjectList(values);
}

int VEvalContext::tupleCount(const QString& name) const
{
    VParamBase* found = param(name);
    // Only a tuple has a count; a single value or an absent name gives 0, so a loop over the count
    // simply does not run.
    return found && found->kind() == VParamBase::KindTuple ? static_cast<VParamTuple*>(found)->count() : 0;
}

VDataRef VEvalContext::tupleInput(const VParamTuple* tuple, int index, VEvalStatus* status) const
{
    VDataRef result;
    VEvalStatus answer;
    if (!tuple || index < 0 || index >= tuple->count()) {
        // The message carries the index instead of a label, because this overload knows the tuple
        // but not its name.
        answer = VEvalStatus(VEvalStatus::MissingInput, QStringLiteral("Missing input %1").arg(index));
    } else {
        answer = evaluateNode(tuple->connectedNodeId(index), &result);
        // evaluateNode() leaves the result null on an error, so whatever the controller holds for
        // the source is fetched separately. Callers must look at the status to tell such a result
        // from a good one.
        if (answer.isError() && graph)
            result = graph->result(tuple->connectedNodeId(index));
    }
    if (status)
        *status = answer;
    return result;
}

VDataRef VEvalContext::tupleInput(const QString& name, int index, VEvalStatus* status) const
{
    VParamBase* found = param(name);
    // A name that is absent or not a tuple becomes a null tuple, which the other overload answers
    // with MissingInput.
    const VParamTuple* tuple =
        found && found->kind() == VParamBase::KindTuple ? static_cast<VParamTuple*>(found) : nullptr;
    return tupleInput(tuple, index, status);
}

} // namespace Velm
