/*
 * Provides a top bar with a single label, and the function that formats the rich-text line for it.
 * The bar shows whatever text it is given and knows nothing of the counts.
 */
#include "modules/repair/PluginRepairGeomBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace VelmPlugin {

PluginRepairGeomBar::PluginRepairGeomBar(QWidget* parent) : PluginTopBar(parent)
{
    m_label = new QLabel;
    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignLeft);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    m_layout->addLayout(row);
}

void PluginRepairGeomBar::setText(const QString& text)
{
    m_label->setText(text);
}

QString PluginRepairGeomBar::text() const
{
    return m_label->text();
}

QString repairReportText(int singularVertices, int isolatedVertices, int nonManifoldEdges, int invalidPolygons)
{
    // Each arg call fills the lowest placeholder number left, not the first in the text, so the
    // order of the calls must follow the numbers. With arguments (1, 2, 3, 4) the line reads 4
    // invalid polygons, 3 non-manifold edges, 1 singular vertex and 2 isolated vertices.
    return QStringLiteral("Invalid Polygons: <font color=#ff4000>%4</font> &nbsp;\t Non-Manifold Edges: "
                          "<font color=#ffff00>%3</font> &nbsp;\t Singular Vertices: <font color=#ff8000>%1</font> "
                          "&nbsp;\t Isolated Vertices: <font color=#ffffff>%2</font> &nbsp;\t ")
        .arg(singularVertices)
        .arg(isolatedVertices)
        .arg(nonManifoldEdges)
        .arg(invalidPolygons);
}

} // namespace VelmPlugin
