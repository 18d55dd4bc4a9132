// Export Texture in the program's window in texture mode, on a first login: HOME is a
// fresh folder without "Documents". The user projects, opens the "Export Texture"
// pop-up from the page's bar, clicks Export, types a name into Qt's file dialog and
// presses Return. Checked on the folder the file dialog shows, the name it fills in,
// the boxes that open and the file written. Screenshots of the screen at each step are
// written to ORLIM_SCREENSHOT_DIR when it names a folder.
#include "tests/modules/pointcorrespondence/gui/PointPageTestSupport.h"
#include "tests/support/ModalWindowUser.h"
#include "tests/support/WidgetTestSupport.h"

#include "exchange/HostStartup.h"
#include "kit/KitResources.h"
#include "kit/PluginButton.h"
#include "kit/PluginTextureExportDialog.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureWidget.h"
#include "shell/ControllerMain.h"
#include "shell/ControllerTexture.h"
#include "shell/HPluginTexture.h"
#include "shell/WindowMain.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

namespace {

// Every wait ends on its condition; the bound only ends a test that hangs.
constexpr int kExportHangLimit = 300000;

void exportScreenShot(const QString& name)
{
    const QString dir = qEnvironmentVariable("ORLIM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents();
    kittest::screenPicture(QGuiApplication::primaryScreen()->geometry()).save(QDir(dir).filePath(name + ".png"));
}

QPoint exportCenterOf(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// The user at the modal windows that open from the pop-up on: in the pop-up, Export is
// clicked; in the file dialog, `name` is typed where the focus is and Return pressed; a
// message box is read and answered with Return. When the pop-up is in front again with
// nothing left to answer, Escape closes it; any other window still open then is noted
// and closed.
class ExportingUser : public kittest::ModalWindowUser
{
public:
    explicit ExportingUser(const QString& name) : m_name(name) {}

    bool popupShown = false;

protected:
    void answer(QWidget* modal) override
    {
        if (auto* popup = qobject_cast<VelmPlugin::PluginTextureExportDialog*>(modal)) {
            popupShown = true;
            exportScreenShot("export-popup");
            kittest::clickAt(exportCenterOf(popup->exportButton()));
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            readFileDialog(files);
            exportScreenShot("export-file-dialog");
            typeIntoFileDialog(files, m_name, [] { exportScreenShot("export-file-dialog-typed"); });
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            readBox(box);
            exportScreenShot(QStringLiteral("export-box-%1").arg(boxes.size()));
            QTest::keyClick(box, Qt::Key_Return);
        }
    }

    void answerAgain(QWidget* modal) override
    {
        if (auto* popup = qobject_cast<VelmPlugin::PluginTextureExportDialog*>(modal)) {
            exportScreenShot("export-popup-again");
            QTest::keyClick(popup, Qt::Key_Escape);
        } else {
            kittest::ModalWindowUser::answerAgain(modal);
        }
    }

private:
    QString m_name;
};

class TextureExportWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QStringList arguments = {"--out", m_root.path(), "--base-divisions", "4", "--scan-divisions",
                                       "10",    "--textures"};
        ASSERT_EQ(QProcess::execute(ORLIM_MAKE_SAMPLE_TOOL, arguments), 0);
        m_session.applicationFolder = m_root.filePath("app");
        for (const StartupStep& step : startupSteps(true)) {
            const StartupCheck check = step.run(m_session);
            ASSERT_TRUE(check.ok || !check.fatal) << check.text.toStdString() << " " << check.detail.toStdString();
        }
        m_window = std::make_unique<VelmPlugin::WindowMain>(false, true);
        m_window->setWindowTitle("Orlim");
        m_window->setAppStyleSheet(VelmPlugin::applicationStyleSheet());
        m_controller = std::make_unique<VelmPlugin::ControllerMain>(
            m_window.get(), PluginAppInfo("Pelorin", "Orlim"), 1, QOpenGLContext::globalShareContext(), nullptr,
            m_session.applicationFolder, m_session.exchangeFolder, m_session.subtoolFiles, m_session.textureFlags,
            m_session.viewportParams, m_session.data.release());
        m_window->show();
        emit m_window->windowShown();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kExportHangLimit));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get(), kExportHangLimit));
    }

    void TearDown() override
    {
        m_controller.reset();
        m_window.reset();
    }

    VelmPlugin::HPluginTexture* page() const
    {
        return static_cast<VelmPlugin::ControllerTexture*>(m_controller->modeController())->texturePage();
    }

    kittest::FirstLoginHome m_home;
    PointPageTest::SettingsSandbox m_settings;
    QTemporaryDir m_root;
    HostSession m_session;
    std::unique_ptr<VelmPlugin::WindowMain> m_window;
    std::unique_ptr<VelmPlugin::ControllerMain> m_controller;
};

TEST_F(TextureExportWindow, InANewHomeATypedNameIsSavedAsPngInTheHome)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_EQ(documents, QDir(m_home.path()).filePath("Documents"));
    ASSERT_FALSE(QFileInfo::exists(documents));

    QImage projected;
    QObject::connect(page()->controller(), &VelmPlugin::PluginTextureController::updateTexture,
                     [&projected](QImage image) { projected = image; });
    VelmPlugin::PluginTextureBar* bar = page()->widget()->bar();
    kittest::clickAt(exportCenterOf(bar->projectButton()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !projected.isNull() && bar->exportButton()->isEnabled(); }, kExportHangLimit));
    QCoreApplication::processEvents();

    ExportingUser user("tex");
    kittest::clickAt(exportCenterOf(bar->exportButton()));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kExportHangLimit));
    exportScreenShot("export-window-after");

    EXPECT_TRUE(user.popupShown);
    EXPECT_EQ(user.leftOpen.join(" / ").toStdString(), "");
    EXPECT_EQ(user.shownFolder.toStdString(), m_home.path().toStdString());
    EXPECT_EQ(user.filledName.toStdString(), "");
    EXPECT_EQ(user.boxes.join(" / ").toStdString(), "");
    const QString written = QDir(m_home.path()).filePath("tex.png");
    EXPECT_EQ(QImageReader(written).format().toStdString(), "png");
    const QImage image = QImage(written).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), projected.size());
    EXPECT_TRUE(image == projected.convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(QFileInfo::exists(documents));
}

} // namespace
