// Checks the topology of the base mesh as it came from the host and repairs it when a
// polygon repeats a vertex or the mesh is not manifold, keeping a report for the repair
// page. The report's positions are those of the mesh as read (the host's numbering).
// The per-polygon host flags and polygroups follow the repair, so they stay aligned with
// the repaired polygons.
//
// Answers false with a message, the arrays untouched, when the repair refuses the arrays
// (they were validated on conversion, so this means a damaged mesh). Pure function;
// callable from any thread.
#pragma once

#include "exchange/GoZMeshConversion.h"

#include <QString>
#include <QVector3D>
#include <QVector>

struct BasemeshTopologyReport
{
    bool repaired = false;
    // Vertices whose polygons form more than one fan, in report order.
    QVector<QVector3D> singularVertices;
    // Vertices no polygon uses, ascending.
    QVector<QVector3D> isolatedVertices;
    // Non-manifold edges as consecutive endpoint pairs.
    QVector<QVector3D> nonManifoldEdges;
    // Every edge of every invalid polygon as consecutive endpoint pairs.
    QVector<QVector3D> invalidPolygonEdges;
    int invalidPolygonCount = 0;
    // Per vertex as read: the repaired vertex at one of its corners (the first kept corner
    // that uses it), -1 when no kept polygon uses it. Empty when nothing was repaired, the
    // numberings then being the same.
    QVector<int> repairedVertexOfVertex;
};

bool repairBasemeshTopology(GoZMeshArrays& mesh, BasemeshTopologyReport& report, QString& message);
