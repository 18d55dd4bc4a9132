/*
 * Builds a complete wrapping page inside a test fixture and lets derived tests drive it through
 * its own buttons. A test calls build() first: it keeps copies of both meshes, creates the
 * geometries, widget and controller over them and connects the recorders. After that click(),
 * wrap() and loadPreset() act on the bar, and the outcome is read from the controller or from
 * sent, events and errors. MessageBoxes works beside the page from a timer, because a modal box
 * blocks the calling code while its event loop still runs timers.
 */
#pragma once
// The wrapping page as its container builds it and the mode controller wires
// it (bar, unused buttons, view and controller over a base mesh and a scan,
// the component's selection sent once, the points handed over, the page
// entered), shown in a window; what the page sends out is recorded, and
// message boxes are logged and answered from inside their event loops.
#include "tests/modules/MeshPageFixture.h"
#include "tests/support/TestMeshes.h"
#include "tests/support/WrapTestMeshes.h"

#include "kit/KitResources.h"
#include "modules/wrapping/PluginWrappingBar.h"
#include "modules/wrapping/PluginWrappingButtons.h"
#include "modules/wrapping/PluginWrappingController.h"
#include "modules/wrapping/PluginWrappingWidget.h"

#include <QMessageBox>
#include <QPushButton>

namespace WrappingPageTest {

using Points = QVector<Velm::VPointOnTriangle>;

inline GeometryStack2::GeomStackTriangulated triangleMesh(const WrapTest::Mesh& mesh)
{
    return testsupport::triangleListMesh(mesh.vertices, mesh.triangles);
}

// Writes text into folder/name; returns the path.
inline QString writeTextFile(const QString& folder, const QString& name, const QByteArray& text)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // A failed open is only recorded, since ASSERT cannot be used in a function that returns a
    // value. Opening for writing truncates, so reusing a name replaces the old text, and the file
    // is flushed and closed when it goes out of scope.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// "title|text" of every message box shown while it lives; each is answered
// with its default button.
class MessageBoxes
{
public:
    MessageBoxes()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box stays visible between being noticed and being closed, so later ticks meet it
            // again; the list keeps it from being recorded twice.
            if (!box || !box->isVisible() || m_answered.contains(box))
                return;
            m_answered << box;
            shown << box->windowTitle() + "|" + box->text();
            // Queued so that the box closes after this slot has returned. With the box as context,
            // the call is dropped if the box is destroyed first.
            QMetaObject::invokeMethod(
                box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
        });
        m_poll.start(10);
    }
    QStringList shown;

private:
    QTimer m_poll;
    // Addresses kept for comparison only; they may outlive their boxes and must not be
    // dereferenced.
    QList<QObject*> m_answered;
};

// One emission of sendWrappedVertices, so vertices and transform stay paired.
struct Sent
{
    QVector<QVector3D> vertices;
    QMatrix4x4 transform;
};

class Page : public PageTest::MeshPageFixture
{
protected:
    // Releases users before what they were given: the controller holds the widget, and the widget
    // was built on the buttons and geometries. The base fixture comes last because the geometries
    // were created from its shared().
    void TearDown() override
    {
        controller.reset();
        widget.reset();
        buttons.reset();
        scanGeometry.reset();
        baseGeometry.reset();
        PageTest::MeshPageFixture::TearDown();
    }

    // Empty flagged means no polygon of the base is flagged, and empty selection means all are
    // selected. A failed wait for the window returns from here only, not from the calling test.
    void build(const GeometryStack2::GeomStackTriangulated& baseMesh,
               const GeometryStack2::GeomStackTriangulated& scanMesh, const Points& floating, const Points& fixed,
               const QVector<bool>& flagged = {}, QVector<bool> selection = {})
    {
        // Copied into members because the widget and controller receive pointers to them, so the
        // meshes have to live as long as the page.
        base = baseMesh;
        scan = scanMesh;
        const QVector<bool> flags = flagged.isEmpty() ? QVector<bool>(base.polygonCount(), false) : flagged;
        if (selection.isEmpty())
            selection = QVector<bool>(base.polygonCount(), true);
        VelmPlugin::installApplicationFonts();
        baseGeometry = std::make_unique<Velm::VGLSharedGeometry>(base, shared());
        scanGeometry = std::make_unique<Velm::VGLSharedGeometry>(scan, shared());
        bar = new VelmPlugin::PluginWrappingBar;
        buttons = std::make_unique<VelmPlugin::PluginWrappingButtons>();
        widget = std::make_unique<VelmPlugin::PluginWrappingWidget>(
            &base, &scan, floating, fixed, flags, baseGeometry.get(), scanGeometry.get(), shared()->context(),
            shared()->surface(), factory(), camera(), buttons.get(), bar, VelmPlugin::applicationStyleSheet());
        controller = std::make_unique<VelmPlugin::PluginWrappingController>(&base, &scan, floating, fixed, flags,
                                                                            widget.get(), bar);
        using Controller = VelmPlugin::PluginWrappingController;
        // The recorders are connected before the selection and points are handed over, so signals
        // raised by those calls are recorded too.
        QObject::connect(controller.get(), &Controller::sendWrappedVertices,
                         [this](QVector<QVector3D> vertices, QMatrix4x4 transform) {
                             sent.append({vertices, transform});
                         });
        QObject::connect(controller.get(), &Controller::wrappingStarted, [this] { events << "started"; });
        QObject::connect(controller.get(), &Controller::wrappingFinish, [this] { events << "finish"; });
        QObject::connect(widget.get(), &VelmPlugin::PluginContextWidget::setError,
                         [this](QString message) { errors << message; });
        controller->setSelectedPolygons(selection);
        controller->updatePointsOnTr(floating, fixed);
        widget->resize(900, 600);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        widget->fitToView();
        emit widget->enter();
        QCoreApplication::processEvents();
    }

    QAbstractButton* button(const QString& text) const
    {
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    void click(const QString& text) { QTest::mouseClick(button(text), Qt::LeftButton); }

    // Clicks "Start Wrapping" and waits until the page has finished.
    bool wrap()
    {
        const int finished = events.count("finish");
        click("Start Wrapping");
        // Waits for open modals as well: a wrap that ends with a message box counts as done only
        // once something, such as a live MessageBoxes, has closed it. Returns false after two
        // minutes.
        return QTest::qWaitFor([&] { return events.count("finish") > finished && !QApplication::activeModalWidget(); },
                               120000);
    }

    // Opens "Preferences", loads the file through its "Load" button and leaves the dialog accepted.
    void loadPreset(const QString& path)
    {
        // Registered before the click on "Preferences" because the handler has to run while the
        // dialog is open. An ASSERT in it leaves only the handler, not the test.
        PointPageTest::onNextModal([path](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            QAbstractButton* load = nullptr;
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (b->text() == "Load")
                    load = b;
            ASSERT_NE(load, nullptr);
            PointPageTest::chooseFile(path);
            QTest::mouseClick(load, Qt::LeftButton);
            dialog->accept();
        });
        click("Preferences");
    }

    PointPageTest::SettingsSandbox sandbox;
    GeometryStack2::GeomStackTriangulated base;
    GeometryStack2::GeomStackTriangulated scan;
    std::unique_ptr<Velm::VGLSharedGeometry> baseGeometry;
    std::unique_ptr<Velm::VGLSharedGeometry> scanGeometry;
    VelmPlugin::PluginWrappingBar* bar = nullptr;
    std::unique_ptr<VelmPlugin::PluginWrappingButtons> buttons;
    std::unique_ptr<VelmPlugin::PluginWrappingWidget> widget;
    std::unique_ptr<VelmPlugin::PluginWrappingController> controller;
    QVector<Sent> sent;
    // "started" and "finish" in order of arrival. Compare counts taken before and after an action,
    // as wrap() does, since earlier wraps leave their entries here.
    QStringList events;
    QStringList errors;
};

} // namespace WrappingPageTest
