// The owner of one wizard page: a container builds the page's top bar, context widget
// and context controller, hands them what they need from the scene data and the
// viewport scene, makes the connections that stay inside the page and sets its hint.
// The mode controller reaches the page through the two accessors to wire pages to
// each other and to the main window; the container itself is never shown.
//
// A container owns its controller and widget (deleted controller first) and lives as
// long as the mode controller. GUI thread only.
#pragma once

#include <QWidget>

// What every container's constructor takes from the viewport scene.
class QOpenGLContext;
class QSurface;

namespace Velm {
class HGLViewportFactory;
class VCamera3D;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class PluginContextController;
class PluginContextWidget;

class ModuleContainer : public QWidget
{
    Q_OBJECT

public:
    explicit ModuleContainer(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual PluginContextWidget* contextWidget() const = 0;
    virtual PluginContextController* contextController() const = 0;

signals:
    void windowShown();
};

} // namespace VelmPlugin
