#include "kit/PluginStatusBar.h"
#include "kit/PluginButton.h"
#include "services/progress/ProgressNotify.h"

#include "tests/support/WidgetTestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <thread>

using VelmPlugin::PluginStatusBar;

namespace {

void sendTip(QWidget* target, const QString& tip)
{
    QStatusTipEvent event(tip);
    QApplication::sendEvent(target, &event);
}

// A window with the status line as its filter, as the main window has it.
struct Window
{
    kittest::PinnedFactor factor{1.0};
    QWidget window;
    PluginStatusBar* status = new PluginStatusBar;
    VelmPlugin::PluginButton* done = new VelmPlugin::PluginButton("Done");
    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(status);
        layout->addWidget(done);
        done->setStatusTip("Close plugin and apply changes");
        window.installEventFilter(status);
        kittest::applyApplicationLook(&window);
        window.resize(400, 120);
    }
};

TEST(StatusLineProgress, FollowsReportsFromAnotherThread)
{
    Window w;
    ASSERT_TRUE(kittest::showActive(&w.window));
    std::thread worker([] {
        notifyProgressRange("Wrapping", 0, 10);
        for (int i = 1; i <= 6; ++i)
            notifyProgressValue(QString("Wrapping step %1").arg(i), i);
    });
    worker.join();
    ASSERT_TRUE(kittest::waitFor([&] { return w.status->progressBar()->value() == 6; }));
    EXPECT_EQ(w.status->text(), QString("Wrapping step 6"));
    EXPECT_EQ(w.status->progressBar()->maximum(), 10);
    kittest::saveShot(&w.window, "status-line-busy");

    std::thread([] { notifyProgressFinished(); }).join();
    ASSERT_TRUE(kittest::waitFor([&] { return w.status->progressBar()->maximum() == 1; }));
    EXPECT_TRUE(w.status->text().isEmpty());
    EXPECT_EQ(w.status->progressBar()->minimum(), 0);
    EXPECT_EQ(w.status->progressBar()->value(), 0);
}

TEST(StatusLineProgress, ReportsOnTheGuiThreadShowAtOnce)
{
    Window w;
    notifyProgressRange("Lattice", 0, 100);
    notifyProgressValue("Lattice", 40);
    EXPECT_EQ(w.status->text(), QString("Lattice"));
    EXPECT_EQ(w.status->progressBar()->value(), 40);
    // Outside the range: the text follows, the bar keeps its value.
    notifyProgressValue("Lattice done", 400);
    EXPECT_EQ(w.status->text(), QString("Lattice done"));
    EXPECT_EQ(w.status->progressBar()->value(), 40);
    notifyProgressFinished();
    // Finished without a range: stays idle and empty.
    notifyProgressFinished();
    EXPECT_TRUE(w.status->text().isEmpty());
    EXPECT_EQ(w.status->progressBar()->maximum(), 1);
}

TEST(StatusLineTips, TipsShowOnlyWhileIdle)
{
    Window w;
    sendTip(&w.window, "Drag to rotate");
    EXPECT_EQ(w.status->text(), QString("Drag to rotate"));
    sendTip(&w.window, QString());
    EXPECT_TRUE(w.status->text().isEmpty());

    w.status->onRangeChange("Projecting", 0, 5);
    sendTip(&w.window, "Drag to rotate");
    EXPECT_EQ(w.status->text(), QString("Projecting"));

    // A range of 0 to 1 counts as idle.
    w.status->onRangeChange("Checking", 0, 1);
    sendTip(&w.window, "Drag to rotate");
    EXPECT_EQ(w.status->text(), QString("Drag to rotate"));
}

TEST(StatusLineTips, HoveringAButtonShowsItsTip)
{
    Window w;
    ASSERT_TRUE(kittest::showActive(&w.window));
    QTest::mouseMove(&w.window, QPoint(2, 2));
    QTest::mouseMove(w.done, w.done->rect().center());
    EXPECT_TRUE(kittest::waitFor([&] { return w.status->text() == QString("Close plugin and apply changes"); }));
    kittest::saveShot(&w.window, "status-line-tip");
}

} // namespace
