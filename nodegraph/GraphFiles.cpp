#include "nodegraph/GraphFiles.h"

#include "nodegraph/Identifiers.h"
#include "nodegraph/JsonForms.h"
#include "nodegraph/VNode.h"
#include "nodegraph/VNodeGraphController.h"
#include "nodegraph/VNodeType.h"
#include "nodegraph/VParamDef.h"
#include "nodegraph/VParamTuple.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace Velm {

namespace {

quint32 readWord(const QByteArray& data, qint64 at)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData() + at);
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

// Qt reads binary JSON recursively, one stack frame per level of nesting, and
// walks every reference to a shared part again: a few megabytes of crafted
// nesting overflow its stack. This walks the containers the way Qt would, with
// a stack of its own, and accepts the data only when no container lies deeper
// than maxDocumentDepth and no more values are reached than the data could
// hold once each. Anything it cannot follow is left for Qt to refuse.
bool binaryJsonIsShallow(const QByteArray& data)
{
    constexpr int maxDocumentDepth = 512;
    constexpr qint64 headerSize = 8;
    constexpr qint64 baseSize = 12;
    constexpr quint32 typeArray = 4;
    constexpr quint32 typeObject = 5;
    if (data.size() < headerSize + baseSize)
        return true;

    struct Container
    {
        qint64 start;
        qint64 end; // end of the enclosing container
        int depth;
    };
    QVector<Container> pending{{headerSize, data.size(), 1}};
    qint64 budget = data.size() / 4 + 1;
    while (!pending.isEmpty()) {
        const Container c = pending.takeLast();
        if (c.depth > maxDocumentDepth)
            return false;
        if (c.start < 0 || c.start + baseSize > c.end)
            continue;
        const qint64 size = readWord(data, c.start);
        const quint32 flags = readWord(data, c.start + 4);
        const qint64 tableOffset = readWord(data, c.start + 8);
        const bool isObject = flags & 1;
        const qint64 length = flags >> 1;
        if (size < baseSize || c.start + size > c.end || tableOffset + 4 * length > size)
            continue;
        for (qint64 i = 0; i < length; ++i) {
            if (--budget < 0)
                return false;
            qint64 valueAt = c.start + tableOffset + 4 * i;
            if (isObject) {
                // An object's table holds the offsets of its entries, each a
                // value followed by the key.
                valueAt = c.start + readWord(data, valueAt);
                if (valueAt < c.start || valueAt + 4 > c.start + size)
                    continue;
            }
            const quint32 value = readWord(data, valueAt);
            const quint32 type = value & 7;
            if (type == typeArray || type == typeObject)
                pending.append({c.start + qint64(value >> 5), c.start + size, c.depth + 1});
        }
    }
    return true;
}

// Qt adds the root's size to the header's in 32 bits: a root size near 2^32
// wraps around, passes its check and sends its validation outside the data.
// The header must name a root of at least one container header that ends
// within the data.
bool binaryJsonRootFits(const QByteArray& data)
{
    constexpr qint64 headerSize = 8;
    constexpr qint64 baseSize = 12;
    if (data.size() < headerSize + baseSize)
        return false;
    const qint64 rootSize = readWord(data, headerSize);
    return rootSize >= baseSize && headerSize + rootSize <= data.size();
}

QJsonDocument documentFromBinary(const QByteArray& data)
{
    if (!binaryJsonRootFits(data) || !binaryJsonIsShallow(data))
        return QJsonDocument();
    // Qt keeps its binary JSON only as a deprecated format; the documents
    // are stored in it.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument::fromBinaryData(data, QJsonDocument::Validate);
    QT_WARNING_POP
}

// Qt writes an empty object as no bytes at all, which it then refuses to read:
// an empty graph is written as the document of an empty object, byte by byte
// ("qbjs", version 1, a 12-byte root {size 12, object flag, table offset 12}).
QByteArray documentToBinary(const QJsonDocument& document)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QByteArray data = document.toBinaryData();
    QT_WARNING_POP
    if (data.isEmpty() && document.isObject() && document.object().isEmpty()) {
        static const char emptyObject[] = "qbjs\x01\0\0\0\x0c\0\0\0\x01\0\0\0\x0c\0\0\0";
        data = QByteArray(emptyObject, sizeof(emptyObject) - 1);
    }
    return data;
}

// The sources that a parameter's connections name, in input order.
QVector<int> sourcesOf(const VParamBase* param)
{
    if (param->isSingleValue()) {
        const int source = static_cast<const VParamDef*>(param)->connectedNodeId();
        return source == -1 ? QVector<int>() : QVector<int>{source};
    }
    if (param->kind() == VParamBase::KindTuple)
        return static_cast<const VParamTuple*>(param)->connectedNodeIds();
    return {};
}

// Each node's place in an order of the source-to-destination edges that puts
// every source before its destinations (Kahn's), or -1 for a node that lies
// on or behind a cycle.
QVector<int> placesInConnectionOrder(const QVector<VNode*>& nodes, const QVector<VPendingConnection>& connections)
{
    QVector<int> incoming(nodes.size(), 0);
    QVector<QVector<int>> outgoing(nodes.size());
    for (const VPendingConnection& c : connections) {
        ++incoming[c.dstNodeId];
        outgoing[c.srcNodeId].append(c.dstNodeId);
    }
    QVector<int> ready;
    for (int id = 0; id < nodes.size(); ++id) {
        if (incoming[id] == 0)
            ready.append(id);
    }
    QVector<int> places(nodes.size(), -1);
    int next = 0;
    while (!ready.isEmpty()) {
        const int id = ready.takeLast();
        places[id] = next++;
        for (int dst : qAsConst(outgoing[id])) {
            if (--incoming[dst] == 0)
                ready.append(dst);
        }
    }
    return places;
}

bool loadGraphObject(const QJsonObject& graph, const VNodeTypeTable& nodeTypes, const VDataTypeTable& dataTypes,
                     VNodeGraphController* controller, QString* error)
{
    QVector<VNode*> nodes;
    QVector<QString> names;
    QVector<VPendingConnection> pending;
    if (!readGraph(graph, nodeTypes, dataTypes, &nodes, &names, &pending, error))
        return false;
    for (int id = 0; id < nodes.size(); ++id) {
        if (nodes.at(id) && controller->hasNode(id)) {
            *error = QStringLiteral("In node \"%1\" nodeId %2 is already in use").arg(names.at(id)).arg(id);
            qDeleteAll(nodes);
            return false;
        }
    }
    for (int id = 0; id < nodes.size(); ++id) {
        if (nodes.at(id) && !controller->insertNode(nodes.at(id), id, names.at(id)))
            delete nodes.at(id);
    }
    // Connected sources first: when an input is connected its node feeds
    // nothing yet, so the controller's cycle check and invalidation stop at
    // that node and loading stays linear in the document. The inputs of one
    // node keep their order.
    const QVector<int> places = placesInConnectionOrder(nodes, pending);
    std::stable_sort(pending.begin(), pending.end(), [&](const VPendingConnection& a, const VPendingConnection& b) {
        return places.at(a.dstNodeId) < places.at(b.dstNodeId);
    });
    for (const VPendingConnection& c : qAsConst(pending))
        controller->connectNodesAt(c.srcNodeId, c.dstNodeId, c.paramIndex, c.index);
    return true;
}

} // namespace

QJsonObject graphToJson(const VNodeGraphController& controller)
{
    QJsonObject graph;
    for (int id : controller.nodeIds()) {
        QJsonObject object = controller.node(id)->toJson();
        object.insert(QStringLiteral("nodeId"), id);
        graph.insert(controller.nodeName(id), object);
    }
    return graph;
}

bool saveGraph(const VNodeGraphController& controller, QByteArray* data, QString* error)
{
    QSet<QString> seen;
    for (int id : controller.nodeIds()) {
        const QString name = controller.nodeName(id);
        if (!isValidIdentifier(name)) {
            *error = QStringLiteral("Invalid node name \"%1\"").arg(name);
            return false;
        }
        if (seen.contains(name)) {
            *error = QStringLiteral("Node name \"%1\" is used twice").arg(name);
            return false;
        }
        seen.insert(name);
    }
    *data = documentToBinary(QJsonDocument(graphToJson(controller)));
    return true;
}

bool readGraph(const QJsonObject& graph, const VNodeTypeTable& nodeTypes, const VDataTypeTable& dataTypes,
               QVector<VNode*>* nodes, QVector<QString>* names, QVector<VPendingConnection>* pending, QString* error)
{
    QVector<VNode*> readNodes;
    QVector<QString> readNames;
    auto fail = [&](const QString& text) {
        qDeleteAll(readNodes);
        *error = text;
        return false;
    };
    auto failInNode = [&](const QString& name, const QString& text) {
        return fail(QStringLiteral("In node \"%1\" %2").arg(name, text));
    };

    for (auto it = graph.constBegin(); it != graph.constEnd(); ++it) {
        const QString name = it.key();
        if (!isValidIdentifier(name))
            return fail(QStringLiteral("Invalid node name \"%1\"").arg(name));
        const QJsonObject object = it.value().toObject();
        if (object.isEmpty())
            return fail(QStringLiteral("Invalid node \"%1\"").arg(name));

        QString inner;
        if (!checkJsonMember(object, QStringLiteral("nodeId"), QJsonValue::Double, &inner))
            return failInNode(name, inner);
        const QJsonValue idValue = object.value(QStringLiteral("nodeId"));
        if (idValue.toDouble() < 0.0)
            return failInNode(name, QStringLiteral("negative nodeId"));
        int id = -1;
        if (!jsonToInt(idValue, &id))
            return failInNode(name, QStringLiteral("nodeId is not an integer"));
        if (id > VNodeGraphController::maxNodeId)
            return failInNode(name, QStringLiteral("nodeId out of range"));
        if (id < readNodes.size() && readNodes.at(id))
            return failInNode(name, QStringLiteral("duplicate nodeId"));

        const QString typeName = object.value(QStringLiteral("nodeType")).toString();
        if (typeName.isNull())
            return failInNode(name, QStringLiteral("failed to read nodeType"));
        VNodeType* type = nodeTypes.value(typeName, nullptr);
        if (!type)
            return failInNode(name, QStringLiteral("unknown node type \"%1\"").arg(typeName));
        VNode* node = type->createNode();
        if (!node)
            return failInNode(name, QStringLiteral("failed to create node"));

        if (id >= readNodes.size()) {
            readNodes.resize(id + 1);
            readNames.resize(id + 1);
        }
        readNodes[id] = node;
        readNames[id] = name;
        if (!node->fromJson(object, dataTypes, &inner))
            return failInNode(name, inner);
    }

    // Every reference must name another node that can deliver a result.
    QVector<VPendingConnection> connections;
    for (int id = 0; id < readNodes.size(); ++id) {
        VNode* node = readNodes.at(id);
        if (!node)
            continue;
        for (int p = 0; p < node->paramCount(); ++p) {
            const QVector<int> sources = sourcesOf(node->paramAt(p));
            for (int position = 0; position < sources.size(); ++position) {
                const int src = sources.at(position);
                if (src == id || src < 0 || src >= readNodes.size() || !readNodes.at(src))
                    return fail(QStringLiteral("Reference to invalid nodeId in node \"%1\" in param \"%2\"")
                                    .arg(readNames.at(id), node->paramName(p)));
                if (!readNodes.at(src)->hasOutput())
                    return fail(QStringLiteral("Reference to node without output in node \"%1\" in param \"%2\"")
                                    .arg(readNames.at(id), node->paramName(p)));
                connections.append(VPendingConnection(src, id, p, position));
            }
        }
    }
    const int onCycle = placesInConnectionOrder(readNodes, connections).indexOf(-1);
    if (onCycle >= 0)
        return fail(QStringLiteral("Cycle of connections through node \"%1\"").arg(readNames.at(onCycle)));

    // Applying the connections sets the parameters again, with their signals.
    for (VNode* node : qAsConst(readNodes)) {
        if (!node)
            continue;
        for (int p = 0; p < node->paramCount(); ++p) {
            VParamBase* param = node->paramAt(p);
            if (param->isSingleValue())
                static_cast<VParamDef*>(param)->clearConnection();
            else if (param->kind() == VParamBase::KindTuple)
                static_cast<VParamTuple*>(param)->clear();
        }
    }
    *nodes = readNodes;
    *names = readNames;
    *pending = connections;
    return true;
}

bool loadGraph(const QByteArray& data, const VNodeTypeTable& nodeTypes, const VDataTypeTable& dataTypes,
               VNodeGraphController* controller, QString* error)
{
    const QJsonDocument document = documentFromBinary(data);
    if (document.isNull()) {
        *error = QStringLiteral("Failed to read JSON document from binary data");
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("Not a JSON object");
        return false;
    }
    return loadGraphObject(document.object(), nodeTypes, dataTypes, controller, error);
}

bool loadGraph(const QString& text, const VNodeTypeTable& nodeTypes, const VDataTypeTable& dataTypes,
               VNodeGraphController* controller, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (document.isNull()) {
        *error = QStringLiteral("Failed to read JSON document from text: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("Not a JSON object");
        return false;
    }
    return loadGraphObject(document.object(), nodeTypes, dataTypes, controller, error);
}

void rebuildConnections(QVector<VNode*>& nodes)
{
    for (int id = 0; id < nodes.size(); ++id) {
        VNode* node = nodes.at(id);
        if (!node)
            continue;
        for (int p = 0; p < node->paramCount(); ++p) {
            VParamBase* param = node->paramAt(p);
            if (!param->isSingleValue())
                continue;
            const int src = static_cast<VParamDef*>(param)->connectedNodeId();
            if (src >= 0 && src < nodes.size() && nodes.at(src) && nodes.at(src)->hasOutput())
                nodes.at(src)->addConnection(VConnection(id, node->paramName(p), 0));
        }
    }
}

} // namespace Velm
