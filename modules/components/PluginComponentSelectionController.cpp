#include "modules/components/PluginComponentSelectionController.h"

#include "mesh/GeomStackTriangulated.h"
#include "mesh/MeshComponents.h"
#include "modules/components/PluginComponentSelectionWidget.h"

#include <QMessageBox>

namespace VelmPlugin {

PluginComponentSelectionController::PluginComponentSelectionController(
    const GeometryStack2::GeomStackTriangulated* baseMesh, PluginComponentSelectionWidget* widget)
    : m_widget(widget)
{
    const Velm::VCompressedRows<int> vertexPolygons = GeometryStack2::buildVertexPolygons(
        baseMesh->polygonVertexIndices, baseMesh->polygonStarts, baseMesh->vertices.size());
    m_polygonComponent = GeometryStack2::computePolygonComponents(
        baseMesh->polygonVertexIndices, baseMesh->polygonStarts, vertexPolygons, &m_componentCount);
    m_widget->setHintText(QStringLiteral("The basemesh consists of %1 disconnected components. Orlim can only process "
                                         "a single component at a time. Please select a component from a drop-down "
                                         "list.")
                              .arg(m_componentCount));
    m_selectedPolygons = QVector<bool>(baseMesh->polygonCount(), false);
    m_widget->setComponentCount(m_componentCount);
    // Nothing is wired yet: no question, and nobody hears this first mask.
    setComponentInd(0);
    connect(m_widget, &PluginComponentSelectionWidget::componentIndChanged, this,
            &PluginComponentSelectionController::setComponentInd);
}

void PluginComponentSelectionController::sendCurrentComponent()
{
    emit componentChanged(m_selectedPolygons);
}

void PluginComponentSelectionController::setComponentInd(int componentInd)
{
    if (componentInd == m_currentComponent)
        return;
    if (emit haveSetPoints()) {
        if (m_widget->askResetPoints() != QMessageBox::Ok) {
            // Re-enters through the bar's signal with the current index and ends above.
            m_widget->setCurrentComponentIndex(m_currentComponent);
            return;
        }
        emit toClearPoints();
    }
    for (int p = 0; p < m_polygonComponent.size(); ++p)
        m_selectedPolygons[p] = m_polygonComponent[p] == componentInd;
    // Current first: when the call did not come from the combo box, setting it
    // re-enters through the bar's signal and must end at once.
    m_currentComponent = componentInd;
    m_widget->setCurrentComponentIndex(componentInd);
    m_widget->setSelection(m_selectedPolygons);
    m_widget->updateWidget();
    emit componentChanged(m_selectedPolygons);
}

} // namespace VelmPlugin
