#pragma once
// Graph documents: one JSON object with a member per node, named by the node's
// name (a plain identifier) and holding the node's JSON plus "nodeId". Read
// from Qt's binary JSON or from JSON text, with tables of the node types (by
// name) and data types (by id) that the caller knows.
//
// Reading refuses, with an error text, anything that would not make a sound
// graph: invalid names, missing or wrong members, negative, fractional,
// repeated or too large ids (beyond VNodeGraphController::maxNodeId), unknown
// node types, references to the node itself, to missing nodes or to nodes
// without output, and connections that form a cycle. A failed read deletes
// every node it made and leaves its outputs and the controller untouched.
// Nothing throws. Threads: the controller's thread. No flow of the
// application reads or writes graph documents yet.

#include "nodegraph/VDataType.h"
#include "nodegraph/VPendingConnection.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace Velm {

class VNode;
class VNodeGraphController;
class VNodeType;

// Every known node type by its name (the "nodeType" text).
using VNodeTypeTable = QHash<QString, VNodeType*>;

// Nodes in ascending id order; holes are not written. Two nodes of one name
// leave only the later one: saveGraph refuses such a graph instead.
QJsonObject graphToJson(const VNodeGraphController& controller);

// The graph as binary JSON; false when a node name is not a plain identifier
// or is used twice, as the document could not hold or give back that graph.
// A graph without nodes is the document of an empty object, which loads back.
bool saveGraph(const VNodeGraphController& controller, QByteArray* data, QString* error);

// Reads the nodes (at their ids, with null holes), their names and the
// connections still to be made (the parameters' connections are reset, so
// that applying them sets them again). On success the three vectors are
// replaced; on failure they are untouched and the error is set.
bool readGraph(const QJsonObject& graph, const VNodeTypeTable& nodeTypes, const VDataTypeTable& dataTypes,
               QVector<VNode*>* nodes, QVector<QString>* names, QVector<VPendingConnection>* pending, QString* error);

// Reads a binary JSON document and adds its nodes and connections to the
// controller (through insertNode and connectNodesAt). The document's ids must
// be free in the controller. On failure the controller is as it was. The
// header's sizes are checked against the data before Qt reads it. The
// connections are made sources first (each node's inputs in their order), so
// that loading takes time linear in the document.
bool loadGraph(const QByteArray& data, const VNodeTypeTable& nodeTypes, const VDataTypeTable& dataTypes,
               VNodeGraphController* controller, QString* error);
// The same from JSON text.
bool loadGraph(const QString& text, const VNodeTypeTable& nodeTypes, const VDataTypeTable& dataTypes,
               VNodeGraphController* controller, QString* error = nullptr);

// Records in the sources' outputs the connection of every single-value
// parameter that names a source with an output. Nothing calls it: the loader
// restores connections through the controller instead.
void rebuildConnections(QVector<VNode*>& nodes);

} // namespace Velm
