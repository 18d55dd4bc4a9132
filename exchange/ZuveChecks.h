// The checks zuve mode runs on the two meshes once they are loaded. Neither stops the
// run: the window shows them in its error bar, the headless tools log them.
// Pure functions; any thread.
#pragma once

#include <QVector3D>
#include <QVector>

// Strict overlap of the axis-aligned boxes on every axis: boxes that only touch do not
// intersect, and then there is nothing to wrap onto. Empty point lists never intersect.
bool boundingBoxesIntersect(const QVector<QVector3D>& a, const QVector<QVector3D>& b);
