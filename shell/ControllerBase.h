// Base of the two mode controllers (zuve mode and texture mode). A mode controller
// builds its mode's pages, wires them to each other, to the scene data and to the main
// window, and writes the mode's result when the user presses Done.
//
// saveResult() answers whether the result was written; on failure it has already told
// the user why, and the run goes on so the user can try again or cancel. requestStop()
// cancels the pages' running work without waiting (the window's Cancel and close
// button call it from inside whatever wait the work runs in); before the pages are
// destroyed, stopWork() asks every page that computes on a thread of its own to stop
// and waits until its thread has ended.
//
// Parent: the main controller. Borrows the window, the context and the surface.
// GUI thread only.
#pragma once

#include "kit/PluginGLVisualParams.h"

#include <QObject>

class QOpenGLContext;
class QSurface;
class QWidget;

// What the mode controllers' constructors take from the viewport scene.
namespace Velm {
class HGLViewportFactory;
class VCamera3D;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class WindowMain;

class ControllerBase : public QObject
{
    Q_OBJECT

public:
    // window is the application's WindowMain.
    ControllerBase(QWidget* window, QOpenGLContext* context, QSurface* surface, QObject* parent = nullptr);

    virtual bool saveResult() = 0;
    // Ends the pages' computations; called before the pages are destroyed. Cancels
    // them, then waits for any thread of their own.
    virtual void stopWork() { requestStop(); }
    // Cancels the pages' running work through its tokens and returns at once; the work
    // then ends within a step of it. Safe to call at any time, also when nothing runs.
    virtual void requestStop() {}

    // The modal error box of both save paths, over the window's style sheet.
    void showCriticalError(const QString& detail);
    bool makeCurrent();

signals:
    void updateVisualParams(PluginGLVisualParams params);

protected:
    QString windowStyleSheet() const;

    WindowMain* m_window = nullptr;
    QOpenGLContext* m_context = nullptr;
    QSurface* m_surface = nullptr;
};

} // namespace VelmPlugin
