#pragma once
// Top bar of the geometry-repair page: one rich-text line with the counts of
// what the repair at loading found, each in the colour its overlay has in the
// view. repairReportText makes that line for the page's container.
//
// GUI thread only.

#include "kit/PluginTopBar.h"

class QLabel;

namespace VelmPlugin {

class PluginRepairGeomBar : public PluginTopBar
{
    Q_OBJECT

public:
    explicit PluginRepairGeomBar(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

private:
    QLabel* m_label = nullptr;
};

// The bar's line for the given counts (in decimal).
QString repairReportText(int singularVertices, int isolatedVertices, int nonManifoldEdges, int invalidPolygons);

} // namespace VelmPlugin
