#include "modules/pointcorrespondence/PluginPointCorrespondenceBar.h"

#include "app/uiscale/UiScale.h"
#include "app/PluginSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

using VelmPlugin::PluginPointCorrespondenceBar;

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Every settings store of the test lives in a temporary folder.
class BarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settingsDir.isValid());
        QCoreApplication::setOrganizationName("Pelorin");
        QCoreApplication::setApplicationName("Orlim");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings().setValue("appHashPath", "123");
        QSettings().setValue("defaultFilesPath", m_files.path());
        overrideDpiScaleFactor(1.0);
    }
    void TearDown() override { overrideDpiScaleFactor(0.0); }

    std::unique_ptr<PluginPointCorrespondenceBar> makeBar()
    {
        auto bar = std::make_unique<PluginPointCorrespondenceBar>();
        bar->resize(900, 40);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        QObject::connect(bar.get(), &PluginPointCorrespondenceBar::symmetryModeChanged,
                         [this](int mode, int side) { log << QString("mode %1 side %2").arg(mode).arg(side); });
        QObject::connect(bar.get(), &PluginPointCorrespondenceBar::symmetryAxisChanged,
                         [this](int axis, int side) { log << QString("axis %1 side %2").arg(axis).arg(side); });
        return bar;
    }

    // The button of one side with that text (side 0 is the left one).
    static QAbstractButton* button(QWidget* bar, const QString& text, int side)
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

    static QStringList checkedVisibleButtons(QWidget* bar)
    {
        QStringList texts;
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
            if (b->isChecked() && b->isCheckable() && b->text() != "Sync Views")
                texts << b->text();
        return texts;
    }

    static void click(QAbstractButton* b)
    {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_files;
    QStringList log;
};

// Runs `act` on the next modal widget that opens, from inside its event loop;
// closes the widget afterwards if `act` left it open, so a failing check
// cannot hang the test.
void onNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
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
void typeFileName(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
        edit->setText(path);
}

// Answers the next file dialog with `path`, then runs `next` (if any) on the
// modal widget that opens after it.
void chooseFile(const QString& path, std::function<void(QWidget*)> next = nullptr)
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

} // namespace

TEST_F(BarTest, SymmetryButtonReportsModeThenAxisOnlyWhenChecked)
{
    auto bar = makeBar();
    click(button(bar.get(), ">X<", 0));
    EXPECT_EQ(log, QStringList({"mode 1 side 0", "axis 0 side 0"}));
    log.clear();
    click(button(bar.get(), ">Y<", 0));
    EXPECT_EQ(log, QStringList({"mode 1 side 0", "axis 1 side 0"}));
    log.clear();
    click(button(bar.get(), ">Z<", 1));
    click(button(bar.get(), ">P<", 1));
    EXPECT_EQ(log, QStringList({"mode 1 side 1", "axis 2 side 1", "mode 2 side 1"}));
    EXPECT_EQ(checkedVisibleButtons(bar.get()).size(), 2);
}

TEST_F(BarTest, ClickingTheCheckedChoiceAgainTurnsSymmetryOff)
{
    auto bar = makeBar();
    click(button(bar.get(), ">P<", 0));
    log.clear();
    click(button(bar.get(), ">P<", 0));
    EXPECT_EQ(log, QStringList({"mode 0 side 0"}));
    EXPECT_TRUE(checkedVisibleButtons(bar.get()).isEmpty() || checkedVisibleButtons(bar.get()) == QStringList{"No"});
    EXPECT_FALSE(button(bar.get(), ">P<", 0)->isChecked());
    // And the choice can be made again.
    log.clear();
    click(button(bar.get(), ">P<", 0));
    EXPECT_EQ(log, QStringList({"mode 2 side 0"}));
}

TEST_F(BarTest, ResetReportsModeZeroOnlyOnce)
{
    auto bar = makeBar();
    bar->onSymmetryReset(1); // nothing chosen yet: "none" becomes checked
    click(button(bar.get(), ">Z<", 1));
    log.clear();
    bar->onSymmetryReset(1);
    EXPECT_EQ(log, QStringList({"mode 0 side 1"}));
    EXPECT_FALSE(button(bar.get(), ">Z<", 1)->isChecked());
    log.clear();
    bar->onSymmetryReset(1);
    bar->onSymmetryReset(7);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(BarTest, SyncViewsStateIsKeptBetweenRuns)
{
    {
        auto bar = makeBar();
        EXPECT_FALSE(bar->isSyncViewChecked());
        QList<bool> reported;
        QObject::connect(bar.get(), &PluginPointCorrespondenceBar::syncView, [&](bool on) { reported << on; });
        click(button(bar.get(), "Sync Views", 0));
        EXPECT_EQ(reported, QList<bool>{true});
    }
    EXPECT_TRUE(VelmPlugin::openInstallationSettings()->value("syncViewIsChecked").toBool());
    auto bar = makeBar();
    EXPECT_TRUE(bar->isSyncViewChecked());
}

TEST_F(BarTest, CancelledLoadDialogDoesNothing)
{
    QSettings().setValue("pointsPath", "/somewhere/else");
    auto bar = makeBar();
    int asked = 0;
    QObject::connect(bar.get(), &PluginPointCorrespondenceBar::openSelectedPoints, [&](QString, int) {
        ++asked;
        return QString();
    });
    onNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    click(button(bar.get(), "Load", 0));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(QSettings().value("pointsPath").toString(), QString("/somewhere/else"));
}

TEST_F(BarTest, FailedLoadShowsTheErrorAndStillRemembersTheFolder)
{
    QTemporaryDir other;
    const QString file = QDir(other.path()).filePath("points.txt");
    QFile(file).open(QIODevice::WriteOnly);
    auto bar = makeBar();
    QStringList asked;
    QObject::connect(bar.get(), &PluginPointCorrespondenceBar::openSelectedPoints, [&](QString path, int side) {
        asked << QString("%1 %2").arg(path).arg(side);
        return QString("Points don't match the current geometry");
    });
    QString boxText;
    chooseFile(file, [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            boxText = box->text() + "|" + box->informativeText();
    });
    click(button(bar.get(), "Load", 1));
    EXPECT_EQ(asked, QStringList{QString("%1 1").arg(file)});
    EXPECT_EQ(boxText, QString("An error occured|Points don't match the current geometry\n"));
    EXPECT_EQ(QSettings().value("pointsPath").toString(), QDir(other.path()).canonicalPath());
}

TEST_F(BarTest, SaveDialogStartsInTheDefaultFolderAndReportsNoErrorOnSuccess)
{
    auto bar = makeBar();
    const QString file = QDir(m_files.path()).filePath("saved.txt");
    QString startFolder;
    QStringList asked;
    QObject::connect(bar.get(), &PluginPointCorrespondenceBar::saveSelectedPoints, [&](QString path, int side) {
        asked << QString("%1 %2").arg(path).arg(side);
        return QString();
    });
    onNextModal([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            startFolder = dialog->directory().canonicalPath();
            typeFileName(dialog, file);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    click(button(bar.get(), "Save", 0));
    EXPECT_EQ(startFolder, QDir(m_files.path()).canonicalPath());
    EXPECT_EQ(asked, QStringList{QString("%1 0").arg(file)});
    // No box was left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(BarTest, Screenshot)
{
    auto bar = makeBar();
    click(button(bar.get(), ">Y<", 0));
    const QImage image = bar->grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (qEnvironmentVariableIsSet("ORLIM_SCREENSHOT_DIR"))
        image.save(QDir(qEnvironmentVariable("ORLIM_SCREENSHOT_DIR")).filePath("point-bar.png"));
}
