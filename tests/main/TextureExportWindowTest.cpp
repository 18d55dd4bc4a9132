// Export Texture in the program's window in texture mode, on a first login: HOME is a
// fresh folder without "Documents". The user projects, opens the "Export Texture"
// pop-up from the page's bar, clicks Export, types a name into Qt's file dialog and
// presses Return. Checked on the folder the file dialog shows, the name it fills in,
// the boxes that open and the file written. Screenshots of the screen at each step are
// written to ORLIM_SCREENSHOT_DIR when it names a folder.
#include "tests/modules/pointcorrespondence/gui/PointPageTestSupport.h"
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

// HOME points at a fresh empty folder and no user-dirs file names other folders, as
// on a first login; both variables are restored at the end.
class FirstLoginHome
{
public:
    FirstLoginHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(".config")));
    }
    ~FirstLoginHome()
    {
        for (const Saved& saved : m_saved) {
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    FirstLoginHome(const FirstLoginHome&) = delete;
    FirstLoginHome& operator=(const FirstLoginHome&) = delete;
    QString path() const { return QDir(m_dir.path()).absolutePath(); }

private:
    struct Saved
    {
        const char* name;
        bool set;
        QByteArray value;
    };
    QTemporaryDir m_dir;
    QVector<Saved> m_saved;
};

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

// The user at the modal windows that open from the pop-up on, acting from inside their
// event loops: in the pop-up, Export is clicked; in the file dialog, `name` is typed
// where the focus is and Return pressed; a message box is read and answered with
// Return. When the pop-up is in front again with nothing left to answer, Escape closes
// it; any other window still open then is noted and closed.
class ExportingUser
{
public:
    explicit ExportingUser(const QString& name) : m_name(name)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { act(); });
        m_timer.start(20);
    }

    bool popupShown = false;
    QString shownFolder;
    QString filledName;
    QStringList boxes;
    QStringList leftOpen;

private:
    void act()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        const bool again = m_answered.contains(modal);
        // An answer under way (the window it opened has just closed, say) goes on first.
        if (again && (m_answering > 0 || m_closing.contains(modal)))
            return;
        (again ? m_closing : m_answered).append(modal);
        // The answer runs after this tick: the windows it opens run their loops inside
        // it, and this timer does not fire again until its tick has returned.
        ++m_answering;
        QPointer<QWidget> answering(modal);
        QTimer::singleShot(0, &m_timer, [this, answering, again] {
            if (answering)
                again ? close(answering) : answer(answering);
            --m_answering;
        });
    }

    void answer(QWidget* modal)
    {
        if (auto* popup = qobject_cast<VelmPlugin::PluginTextureExportDialog*>(modal)) {
            popupShown = true;
            exportScreenShot("export-popup");
            kittest::clickAt(exportCenterOf(popup->exportButton()));
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            shownFolder = files->directory().absolutePath();
            auto* nameField = files->findChild<QLineEdit*>("fileNameEdit");
            filledName = nameField ? nameField->text() : QStringLiteral("<no name field>");
            exportScreenShot("export-file-dialog");
            QWidget* focused = files->focusWidget();
            if (!focused)
                return;
            QTest::keyClicks(focused, m_name);
            exportScreenShot("export-file-dialog-typed");
            QTest::keyClick(focused, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.append(box->text() + QLatin1Char('|') + box->informativeText());
            exportScreenShot(QStringLiteral("export-box-%1").arg(boxes.size()));
            QTest::keyClick(box, Qt::Key_Return);
        }
    }

    void close(QWidget* modal)
    {
        if (auto* popup = qobject_cast<VelmPlugin::PluginTextureExportDialog*>(modal)) {
            exportScreenShot("export-popup-again");
            QTest::keyClick(popup, Qt::Key_Escape);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            leftOpen.append(QString::fromLatin1(modal->metaObject()->className()));
            dialog->reject();
        }
    }

    QString m_name;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_answered;
    QList<QPointer<QWidget>> m_closing;
    // Answers scheduled or running.
    int m_answering = 0;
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

    FirstLoginHome m_home;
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
