// The point page's top bar as a user meets it: clicks on its buttons, the
// file dialogs and the error box answered from inside their event loops, and
// the settings it keeps between runs.
#include "PointPageTestSupport.h"
#include "tests/support/WidgetTestSupport.h"

#include "kit/PluginSettings.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceBar.h"

#include <QMessageBox>

using VelmPlugin::PluginPointCorrespondenceBar;
using namespace PointPageTest;

namespace {

// Works on a real bar shown in a window. The symmetry signals go into log as text in the order
// they arrive, so one comparison checks both order and content. The bars are locals of the test
// bodies and are destroyed before the fixture whose log their handlers write to.
class BarTest : public ::testing::Test
{
protected:
    std::unique_ptr<PluginPointCorrespondenceBar> makeBar()
    {
        auto bar = std::make_unique<PluginPointCorrespondenceBar>();
        bar->resize(900, 40);
        bar->show();
        // Waits until the window is on screen, because the tests send mouse events to its buttons
        // right afterwards.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        QObject::connect(bar.get(), &PluginPointCorrespondenceBar::symmetryModeChanged,
                         [this](int mode, int side) { log << QString("mode %1 side %2").arg(mode).arg(side); });
        QObject::connect(bar.get(), &PluginPointCorrespondenceBar::symmetryAxisChanged,
                         [this](int axis, int side) { log << QString("axis %1 side %2").arg(axis).arg(side); });
        return bar;
    }

    static QAbstractButton* button(QWidget* bar, const QString& text, int side) { return barButton(bar, text, side); }

    static QStringList checkedVisibleButtons(QWidget* bar)
    {
        // Looks through the whole bar, so choices of both sides are in the result. Sync Views is
        // left out because it is no symmetry choice.
        QStringList texts;
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
            if (b->isChecked() && b->isCheckable() && b->text() != "Sync Views")
                texts << b->text();
        return texts;
    }

    static void click(QAbstractButton* b)
    {
        // Ends only this helper when the button was not found; the test itself goes on.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    SettingsSandbox sandbox;
    QStringList log;
};

TEST_F(BarTest, SymmetryButtonReportsModeThenAxisOnlyWhenChecked)
{
    auto bar = makeBar();
    click(button(bar.get(), ">X<", 0));
    // A mirror choice reports mode 1 and then its axis, 0, 1 or 2 for X, Y and Z. The >P< choice
    // reports mode 2 and no axis, and switching symmetry off reports mode 0.
    EXPECT_EQ(log, QStringList({"mode 1 side 0", "axis 0 side 0"}));
    log.clear();
    click(button(bar.get(), ">Y<", 0));
    EXPECT_EQ(log, QStringList({"mode 1 side 0", "axis 1 side 0"}));
    log.clear();
    click(button(bar.get(), ">Z<", 1));
    click(button(bar.get(), ">P<", 1));
    EXPECT_EQ(log, QStringList({"mode 1 side 1", "axis 2 side 1", "mode 2 side 1"}));
    // One choice is left on each side: >Y< on side 0 and >P< on side 1.
    EXPECT_EQ(checkedVisibleButtons(bar.get()).size(), 2);
}

TEST_F(BarTest, ClickingTheCheckedChoiceAgainTurnsSymmetryOff)
{
    auto bar = makeBar();
    click(button(bar.get(), ">P<", 0));
    log.clear();
    click(button(bar.get(), ">P<", 0));
    EXPECT_EQ(log, QStringList({"mode 0 side 0"}));
    EXPECT_TRUE(checkedVisibleButtons(bar.get()).isEmpty());
    EXPECT_FALSE(button(bar.get(), ">P<", 0)->isChecked());
    // And the choice can be made again.
    log.clear();
    // If the bar still took >P< for the current choice, this click would report mode 0 again.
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
    // The side is already at "none", so there is no change to report. 7 is neither side of the bar
    // and is ignored.
    bar->onSymmetryReset(1);
    bar->onSymmetryReset(7);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(BarTest, SyncViewsStateIsKeptBetweenRuns)
{
    {
        // The inner block destroys the first bar before the second is made, so the second can know
        // the state only from the settings.
        auto bar = makeBar();
        EXPECT_FALSE(bar->isSyncViewChecked());
        // The hint the status bar shows over the button.
        EXPECT_EQ(button(bar.get(), "Sync Views", 0)->statusTip(), QString("Synchronize views"));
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
    // Stored beforehand to show that a cancelled dialog leaves the remembered folder alone.
    QSettings().setValue("pointsPath", "/somewhere/else");
    auto bar = makeBar();
    int asked = 0;
    QObject::connect(bar.get(), &PluginPointCorrespondenceBar::openSelectedPoints, [&](QString, int) {
        ++asked;
        return QString();
    });
    // Arranged before the click, because the dialog runs its own event loop inside the click,
    // which returns only once the dialog is closed.
    onNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    click(button(bar.get(), "Load", 0));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(QSettings().value("pointsPath").toString(), QString("/somewhere/else"));
}

TEST_F(BarTest, FailedLoadShowsTheErrorAndStillRemembersTheFolder)
{
    QTemporaryDir other;
    const QString file = QDir(other.path()).filePath("points.txt");
    // Creates an empty file for the dialog to pick. Its contents do not matter, since the handler
    // below answers without opening it.
    QFile(file).open(QIODevice::WriteOnly);
    auto bar = makeBar();
    QStringList asked;
    // The signal's return value is the error text to show; an empty string stands for success.
    QObject::connect(bar.get(), &PluginPointCorrespondenceBar::openSelectedPoints, [&](QString path, int side) {
        asked << QString("%1 %2").arg(path).arg(side);
        return QString("Points don't match the current geometry");
    });
    QString boxText;
    chooseFile(file, [&](QWidget* modal) {
        // The callback can be given the file dialog as well, so only a message box is recorded.
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            boxText = box->text() + "|" + box->informativeText();
    });
    click(button(bar.get(), "Load", 1));
    EXPECT_EQ(asked, QStringList{QString("%1 1").arg(file)});
    EXPECT_EQ(boxText, QString("An error occurred|Points don't match the current geometry\n"));
    // The canonical form is compared because a temporary folder can be reached through a symbolic
    // link under another spelling.
    EXPECT_EQ(QSettings().value("pointsPath").toString(), QDir(other.path()).canonicalPath());
}

TEST_F(BarTest, SaveDialogStartsInTheDefaultFolderAndReportsNoErrorOnSuccess)
{
    auto bar = makeBar();
    const QString file = QDir(sandbox.files.path()).filePath("saved.txt");
    QString startFolder;
    QStringList asked;
    QObject::connect(bar.get(), &PluginPointCorrespondenceBar::saveSelectedPoints, [&](QString path, int side) {
        asked << QString("%1 %2").arg(path).arg(side);
        return QString();
    });
    onNextModal([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // Read before the name is typed, since that name carries a folder of its own.
            startFolder = dialog->directory().canonicalPath();
            typeFileName(dialog, file);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    click(button(bar.get(), "Save", 0));
    EXPECT_EQ(startFolder, QDir(sandbox.files.path()).canonicalPath());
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
    saveScreenshot(image, "point-bar");
}

TEST(PointCorrespondenceBar, EveryLabelShowsWholeAtEveryScale)
{
    // Joins the texts reported as cut off into one string, so that a failure prints them; an empty
    // string means that none was reported.
    EXPECT_EQ(kittest::clippedBarTexts([] { return new VelmPlugin::PluginPointCorrespondenceBar; }, "points-bar")
                  .join(", ")
                  .toStdString(),
              "");
}

} // namespace
