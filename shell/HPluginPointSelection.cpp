/*
 * Assembles the page on which matching points are picked on two meshes, and afterwards only passes
 * signals on. Reset, load, save, undo and redo requests go to the controller, while the sync-view
 * switch goes straight to the widget. The controller reports changed lists through
 * sendModifiedPoints, and saveSelectedPoints carries them into the scene data, where other pages
 * can read them.
 */
#include "shell/HPluginPointSelection.h"

#include "exchange/PluginSharedData.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceBar.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceController.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"

#include <QAction>
#include <QKeySequence>

namespace VelmPlugin {

HPluginPointSelection::HPluginPointSelection(PluginSharedData* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                                             Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context,
                                             QSurface* surface, Velm::HGLViewportFactory* viewportFactory,
                                             Velm::VCamera3D* camera, const QString& /*styleSheet*/, QWidget* parent)
    : ModuleContainer(parent), m_sharedData(sharedData)
{
    m_bar = new PluginPointCorrespondenceBar;
    // Index 0 of the scene data belongs with the base mesh's GL geometry and index 1 with the
    // scan's, so both pairs must keep the same order. The viewport factory and the camera are
    // dereferenced here and must not be null.
    m_widget =
        new PluginPointCorrespondenceWidget(sharedData->geometry(0), sharedData->geometry(1), basemeshGeometry,
                                            scanGeometry, context, surface, *viewportFactory, *camera, m_bar, this);
    m_controller = new PluginPointCorrespondenceController(sharedData->geometry(0), sharedData->geometry(1), m_widget);

    connect(m_controller, &PluginPointCorrespondenceController::sendModifiedPoints, this,
            &HPluginPointSelection::saveSelectedPoints);
    connect(m_bar, &PluginPointCorrespondenceBar::resetSelectedPoints, m_controller,
            &PluginPointCorrespondenceController::clearPoints);
    connect(m_bar, &PluginPointCorrespondenceBar::openSelectedPoints, m_controller,
            &PluginPointCorrespondenceController::loadPoints);
    connect(m_bar, &PluginPointCorrespondenceBar::saveSelectedPoints, m_controller,
            &PluginPointCorrespondenceController::savePoints);
    connect(m_bar, &PluginPointCorrespondenceBar::syncView, m_widget, &PluginPointCorrespondenceWidget::setSyncView);

    m_widget->setHintText(QStringLiteral("Click on the model to add point correspondences. CTRL + click to remove a "
                                         "point. Drag and drop a point to change its position."));

    auto* undo = new QAction(QStringLiteral("Undo"), m_widget);
    undo->setShortcut(QKeySequence::Undo);
    auto* redo = new QAction(QStringLiteral("Redo"), m_widget);
    redo->setShortcut(QKeySequence::Redo);
    connect(undo, &QAction::triggered, m_controller, &PluginPointCorrespondenceController::onUndo);
    connect(redo, &QAction::triggered, m_controller, &PluginPointCorrespondenceController::onRedo);
    // A shortcut works only while some widget holds its action; without these two calls the undo
    // and redo keys would do nothing.
    m_widget->addAction(undo);
    m_widget->addAction(redo);
}

HPluginPointSelection::~HPluginPointSelection()
{
    // The controller was given m_widget, so it goes while the widget still exists. Deleting the
    // widget also takes it off its parent's child list, so Qt does not delete it again.
    delete m_controller;
    delete m_widget;
}

PluginContextWidget* HPluginPointSelection::contextWidget() const
{
    return m_widget;
}

PluginContextController* HPluginPointSelection::contextController() const
{
    return m_controller;
}

void HPluginPointSelection::saveSelectedPoints(QVector<Velm::VPointOnTriangle> pointsFloating3D,
                                               QVector<Velm::VPointOnTriangle> pointsFixed)
{
    m_sharedData->setSelectedPointsFloating(pointsFloating3D);
    m_sharedData->setSelectedPointsFixed(pointsFixed);
    // Emitted once, after both lists are stored. The signal carries no lists:
    // HPluginWrapping::updateSelectedPoints reads both back, and an emit between the two setters
    // would pair new floating points with old fixed ones.
    emit m_sharedData->selectedPointsChanged();
}

} // namespace VelmPlugin
