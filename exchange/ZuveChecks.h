// The checks zuve mode runs on the two meshes once they are loaded, with the texts
// the user is shown: the window shows them in its error bar, the headless tools log
// them. A base mesh finer than the scan is only a warning; a base mesh without a
// polygon, or one whose box does not overlap the scan's, leaves nothing to wrap.
// Pure functions; any thread.
#pragma once

#include "mesh/GeomStack.h"

#include <QString>
#include <QStringList>
#include <QVector3D>
#include <QVector>

struct ZuveInputCheck
{
    // The wrapping can run.
    bool ok = true;
    // Why it cannot, when not ok.
    QString message;
    // What the user should know either way, in the order found.
    QStringList warnings;
    // Each check on its own, as the window's error bar shows them.
    bool baseFinerThanScan = false;
    bool noIntersection = false;
};

// "The basemesh and reference have no intersections"
QString zuveNoIntersectionText();
// The warning for a base mesh with more polygons than the scan.
QString zuveBaseFinerThanScanText();

ZuveInputCheck checkZuveInputs(const GeometryStack2::GeomStack& base, const GeometryStack2::GeomStack& scan);

// Strict overlap of the axis-aligned boxes on every axis: boxes that only touch do not
// intersect, and then there is nothing to wrap onto. Empty point lists never intersect.
bool boundingBoxesIntersect(const QVector<QVector3D>& a, const QVector<QVector3D>& b);
