#pragma once
// Logic of the component-selection page: numbers the base mesh's components
// (polygons sharing a vertex belong together, numbered by their lowest
// polygon), keeps the chosen one and hands its polygons on as a mask with
// one flag per base-mesh polygon. Choosing another component while points
// are placed asks first (haveSetPoints, answered by the point page over a
// direct connection; false without one); after consent the points are
// cleared (toClearPoints) before the new mask goes out, and a refusal puts
// the drop-down list back and changes nothing.
//
// Ownership: borrows the base mesh (only read at construction) and the view.
// Threads: GUI thread; the question runs a nested event loop.

#include "kit/PluginContextController.h"

#include <QVector>

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace VelmPlugin {

class PluginComponentSelectionWidget;

class PluginComponentSelectionController : public PluginContextController
{
    Q_OBJECT

public:
    PluginComponentSelectionController(const GeometryStack2::GeomStackTriangulated* baseMesh,
                                       PluginComponentSelectionWidget* widget);

    int componentCount() const { return m_componentCount; }
    int currentComponent() const { return m_currentComponent; }
    const QVector<bool>& selectedPolygons() const { return m_selectedPolygons; }
    const QVector<int>& polygonComponents() const { return m_polygonComponent; }
    // Emits componentChanged with the current mask, for receivers wired late.
    void sendCurrentComponent();

public slots:
    void setComponentInd(int componentInd);

signals:
    void componentChanged(QVector<bool> isPolygonSelected);
    void toClearPoints();
    bool haveSetPoints();

private:
    PluginComponentSelectionWidget* m_widget;
    QVector<int> m_polygonComponent;
    QVector<bool> m_selectedPolygons;
    int m_componentCount = 0;
    int m_currentComponent = -1;
};

} // namespace VelmPlugin
