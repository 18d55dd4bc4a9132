#pragma once
// Base of every wizard page's context widget (the page's viewport area). Carries
// what the main window and the mode controllers use for every page alike: the
// step title (labels the page's step button; "widget" until the subclass sets
// one), a hint shown in the status line while no progress runs, an error text
// reported through setError when the page asks for it, the enter/leave
// notifications and the two redraw operations. frameWhenShown() fits the view
// at once when the page is visible, else the next time it is shown, for a page
// whose meshes moved into another frame while the user was elsewhere.
//
// A subclass sets its title, calls makeCurrent() before creating OpenGL objects
// and implements updateWidget() and fitToView(). A page with a single 3D view
// makes it with createView (camera copy, viewport, navigation over its mesh),
// frames it in fitToView with fitViewToBox, and frees it with deleteView once
// its own GL objects are gone:
//
//   createView(viewportFactory, camera, *baseMesh);
//   m_boundingBox = Velm::VBoundingBox(baseMesh->vertices);
//   fitToView();                        // fitViewToBox(m_boundingBox)
//   ...                                 // the page's displays, added to m_glViewport
//   ~Page: makeCurrent(); remove and delete the displays; deleteView();
//
// Ownership: the base's destructor deletes none of the objects its pointers
// refer to; the subclass deletes its view (deleteView), the shell owns the
// context and the offscreen surface.
//
// GUI thread only.

#include <QString>
#include <QWidget>

class QOpenGLContext;
class QSurface;

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {
class HGLViewport;
class HGLViewportFactory;
class VBoundingBox;
class VCamera3D;
class VContextNavigation2WithGeom;
} // namespace Velm

namespace VelmPlugin {

class PluginContextWidget : public QWidget
{
    Q_OBJECT

public:
    PluginContextWidget(QOpenGLContext* context, QSurface* surface, QWidget* parent = nullptr);
    ~PluginContextWidget() override;

    // Stores the text showError reports; emits nothing.
    void setErrorText(const QString& text);
    QString hintText() const { return m_hintText; }
    // Sets the hint as status tip of this widget and, once it exists, of the viewport.
    void setHintText(const QString& text);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Makes the shared context current on the offscreen surface; false when it cannot be.
    bool makeCurrent();
    // Fits the view to what it shows (fitToView, then updateWidget) now when the page
    // is visible, otherwise when it is next shown.
    void frameWhenShown();
    bool isFramingPending() const { return m_framingPending; }

public slots:
    // Emits setError(error text) unless the text is empty.
    void showError();
    // Redraws the page's view with the current data.
    virtual void updateWidget() = 0;
    // Fits the page's camera to what it shows; the caller usually redraws next.
    virtual void fitToView() = 0;

signals:
    void enter();
    void leave();
    void setError(QString message);
    void clearError();
    void windowShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The layout every page shares: its bar on top, and below it the content (the
    // page's viewport or views) inside the framed area the style sheet knows as
    // "viewport". Both become children of this widget.
    void setPageLayout(QWidget* bar, QWidget* content);

    // The single 3D view of a page: a copy of the application camera (m_camera),
    // the viewport the factory makes for it (m_glViewport, also m_viewport) and
    // the navigation context over the mesh's vertices and triangles with the
    // identity model matrix (m_navigation). The page lays the viewport out and
    // calls makeCurrent() before it creates its own displays.
    void createView(const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                    const GeometryStack2::GeomStackTriangulated& mesh);
    // Fits m_camera to the box for the viewport's current size; the camera's new
    // pivot becomes the navigation's rotation centre.
    void fitViewToBox(const Velm::VBoundingBox& box);
    // Deletes what createView made (navigation, viewport, camera) and clears the
    // four pointers. Last in the page's destructor, after the page took its own
    // GL objects out of the viewport and deleted them.
    void deleteView();

    Velm::VCamera3D* m_camera = nullptr;
    QWidget* m_viewport = nullptr;
    // The view createView makes: m_viewport as the 3D viewport it is, and its navigation.
    Velm::HGLViewport* m_glViewport = nullptr;
    Velm::VContextNavigation2WithGeom* m_navigation = nullptr;
    QOpenGLContext* m_context = nullptr;
    QSurface* m_surface = nullptr;

private:
    QString m_title = QStringLiteral("widget");
    QString m_hintText;
    QString m_errorText;
    bool m_framingPending = false;
};

} // namespace VelmPlugin
