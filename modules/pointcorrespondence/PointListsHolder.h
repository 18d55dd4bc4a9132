#pragma once
// What the point-list commands need of the page that shows the two sides'
// point lists (side 0 the base mesh, side 1 the scan): read a side's committed
// list, and put a list back. setPoints must not report the change as a new
// user edit, so that undo and redo never create commands of their own.
//
// Implemented by PluginPointCorrespondenceWidget; tests hold plain lists.

#include "mesh/VPointOnTriangle.h"

#include <QVector>

namespace VelmPlugin {

class PointListsHolder
{
public:
    virtual ~PointListsHolder() = default;

    virtual QVector<Velm::VPointOnTriangle> points(int side) const = 0;
    virtual void setPoints(const QVector<Velm::VPointOnTriangle>& points, int side) = 0;
};

} // namespace VelmPlugin
