#pragma once
// Pieces of the point-page widget tests: settings stores in a temporary
// folder, answering modal dialogs from inside their event loops, finding a
// side's bar button, and the page (bar, views, controller) over two small
// meshes in a shown window.
#define QTEST_QPA_MOUSE_HANDLING
#include "tests/gl/GLTestSupport.h"
#include "tests/support/ModalWindowUser.h"
#include "tests/support/SymmetryTestMeshes.h"

#include "gl/HGLBackground.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "mesh/GeomStackTriangulated.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceBar.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceController.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"
#include "modules/pointcorrespondence/PluginPointSelectionWidget.h"
#include "services/uiscale/UiScale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

namespace PointPageTest {

// Native and INI stores of "Pelorin"/"Orlim" in a temporary folder, with
// "defaultFilesPath" pointing at a second one; UI factor pinned to 1.
class SettingsSandbox
{
public:
    SettingsSandbox()
    {
        QCoreApplication::setOrganizationName("Pelorin");
        QCoreApplication::setApplicationName("Orlim");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings().setValue("appHashPath", "123");
        QSettings().setValue("defaultFilesPath", files.path());
        overrideDpiScaleFactor(1.0);
    }
    ~SettingsSandbox() { overrideDpiScaleFactor(0.0); }

    QTemporaryDir settingsDir;
    QTemporaryDir files;
};

// Runs `act` on the next modal widget that opens, from inside its event loop, once
// it is on the screen (kittest::onTheScreen). Closes the widget afterwards if `act`
// left it open, so a failing check cannot hang the test.
inline void onNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (kittest::onTheScreen(modal)) {
            timer->stop();
            timer->deleteLater();
            act(modal);
            if (modal->isVisible())
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
        }
    });
    timer->start(20);
}

// Types the path into a file dialog as a user would (selectFile leaves a
// focused name field alone).
inline void typeFileName(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
        edit->setText(path);
}

// Answers the next file dialog with `path`, then runs `next` (if any) on the
// modal widget that opens after it.
inline void chooseFile(const QString& path, std::function<void(QWidget*)> next = nullptr)
{
    onNextModal([path, next](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            typeFileName(dialog, path);
        static_cast<QDialog*>(modal)->accept();
        if (next)
            onNextModal(next);
    });
}

// The names a file dialog lists in its folder, as a user reads them (entries the
// name filter only greys out are left out). The folder is read on a thread of the
// dialog's model: waits until the list is `expected` or 5 s have passed, and
// returns it as last read.
inline QStringList listedNames(QFileDialog* dialog, const QStringList& expected)
{
    QStringList names;
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    EXPECT_NE(view, nullptr);
    if (!view)
        return names;
    const bool same = QTest::qWaitFor(
        [&] {
            names.clear();
            const QAbstractItemModel* model = view->model();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QModelIndex index = model->index(row, 0, root);
                if (model->flags(index) & Qt::ItemIsEnabled)
                    names << index.data().toString();
            }
            names.sort();
            return names == expected;
        },
        5000);
    Q_UNUSED(same);
    return names;
}

// Types `name` into a file dialog's name field key by key and presses Return,
// as a user saves or opens a file.
inline void typeNameAndPressReturn(QFileDialog* dialog, const QString& name)
{
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(edit, nullptr);
    if (!edit)
        return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->clear();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Pixels of the image that have exactly this colour.
inline int pixelsOfColour(const QImage& image, QColor colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = colour.rgb();
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += rgb.pixel(x, y) == wanted;
    return count;
}

// The visible button of one side with that text (side 0 is the left one).
inline QAbstractButton* barButton(QWidget* bar, const QString& text, int side)
{
    QList<QAbstractButton*> found;
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisible())
            found << b;
    std::sort(found.begin(), found.end(), [bar](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(bar, QPoint()).x() < b->mapTo(bar, QPoint()).x();
    });
    return side < found.size() ? found[side] : nullptr;
}

inline GeometryStack2::GeomStackTriangulated toMesh(const SymmetryTestMeshes::PolygonArrays& arrays)
{
    return GeometryStack2::GeomStackTriangulated(arrays.vertices, arrays.polygonVertexIndices, arrays.polygonSizes,
                                                 arrays.polygonStarts, {}, {}, {}, {}, {}, {}, {}, QString());
}

// Writes the image to the build folder's "screenshots" for a look by eye.
inline void saveScreenshot(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral("screenshots"));
    image.save(QStringLiteral("screenshots/%1.png").arg(name));
}

// Pixels of the image within `radius` of `center` whose colour is within 40 of `color`.
inline int pixelsNear(const QImage& image, QPoint center, QColor color, int radius = 5)
{
    int count = 0;
    for (int y = center.y() - radius; y <= center.y() + radius; ++y)
        for (int x = center.x() - radius; x <= center.x() + radius; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40
                && std::abs(c.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

inline void expectNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-3f)
{
    EXPECT_LT((actual - expected).length(), tolerance)
        << "actual (" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") expected (" << expected.x()
        << ", " << expected.y() << ", " << expected.z() << ")";
}

inline QVector3D mirroredX(const QVector3D& p)
{
    return QVector3D(-p.x(), p.y(), p.z());
}

} // namespace PointPageTest
