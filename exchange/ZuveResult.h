// The zuve-mode result on its way back to the host: the wrapped positions, numbered like
// the base mesh the pages used (repaired when it had to be), are carried to the
// numbering of the host's file, and written into the base mesh's GoZ file.
//
// A vertex as read takes the position of its own vertex in the repaired mesh (the
// repair's vertex map; with no repair the numberings are the same). A vertex the repaired
// mesh lost (isolated, or used only by a dropped polygon) moves by the displacement of
// its nearest vertex of the repaired mesh, the one-neighbour lattice transfer. With
// several components this gives the same as moving every vertex by its nearest one's
// displacement, without mixing up vertices of different components at one position.
//
// Pure functions over the scene data; GUI-free; GUI thread (the scene data's thread).
#pragma once

#include "exchange/PluginSharedDataZBrush.h"

#include <QString>
#include <QVector3D>
#include <QVector>

struct ZuveSaveResult
{
    bool ok = false;
    QString message;
};

// Moves every point by after - before of its nearest point of before (before and after
// of one length). Points stay where they are when before is empty.
QVector<QVector3D> transferByNearestVertex(const QVector<QVector3D>& points, const QVector<QVector3D>& before,
                                           const QVector<QVector3D>& after);

// The positions of the base mesh as read that finishVertices() stands for.
// repairedVertexOfVertex: per vertex as read its vertex of the repaired mesh or -1;
// empty when both numberings are the same.
QVector<QVector3D> positionsInFileNumbering(const QVector<QVector3D>& asRead, const QVector<QVector3D>& used,
                                            const QVector<QVector3D>& finish,
                                            const QVector<int>& repairedVertexOfVertex);

// Carries finishVertices() into the result geometry and writes it to path (the base
// mesh's "<stem>.GoZ"), replacing the file only once written completely. The message
// names the path on failure.
ZuveSaveResult saveZuveResult(VelmPlugin::PluginSharedDataZBrush& data, const QString& path);
