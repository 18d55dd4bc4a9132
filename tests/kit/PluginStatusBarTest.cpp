#include "kit/PluginStatusBar.h"
#include "kit/PluginButton.h"
#include "services/progress/ProgressNotifier.h"
#include "services/progress/ProgressNotify.h"

#include "tests/support/WidgetTestSupport.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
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

// What the line's label showed each time it was painted.
class PaintsOfTheLabel : public QObject
{
public:
    explicit PaintsOfTheLabel(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint)
            shown << m_label->text();
        return false;
    }
    QStringList shown;

private:
    QLabel* m_label;
};

// Every report shown repaints the whole window, which a software renderer composes
// anew with the 3D views: reports 100 a second (a projection's tiles) kept the GUI
// thread so busy that a click waited. The line takes each report at once but paints
// at most once per spacing, and the last report is painted once the spacing has passed.
TEST(StatusLineProgress, ManyReportsASecondArePaintedAFewTimesAndTheLastOneShows)
{
    Window w;
    ASSERT_TRUE(kittest::showActive(&w.window));
    PaintsOfTheLabel paints(w.status->findChild<QLabel*>());
    notifyProgressRange("Projecting", 0, 100);
    QElapsedTimer reporting;
    reporting.start();
    int reported = 0;
    QTimer reports;
    QObject::connect(&reports, &QTimer::timeout, [&] {
        ++reported;
        notifyProgressValue(QString("Projecting tile %1").arg(reported), reported);
        if (reported == 100)
            reports.stop();
    });
    // Connected after the line: each report has been taken when this one runs.
    int taken = 0;
    QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::valueChanged, &w.window,
                     [&](const QString& text, int value) {
                         ++taken;
                         EXPECT_EQ(w.status->text(), text);
                         EXPECT_EQ(w.status->progressBar()->value(), value);
                     });
    reports.start(10);
    ASSERT_TRUE(kittest::waitFor([&] { return taken == 100; }, 20000));
    const qint64 reportingMs = reporting.elapsed();
    ASSERT_TRUE(kittest::waitFor(
        [&] { return !paints.shown.isEmpty() && paints.shown.last() == QString("Projecting tile 100"); },
        VelmPlugin::kRepaintSpacingMilliseconds + 3000))
        << paints.shown.join(", ").toStdString();
    // One paint per spacing over the reports' time, the first and the last.
    EXPECT_LE(paints.shown.size(), reportingMs / VelmPlugin::kRepaintSpacingMilliseconds + 3)
        << reportingMs << " ms of reports: " << paints.shown.join(", ").toStdString();
}

// A progress bar whose value moves repaints at once (Qt's QProgressBar does), and in the
// window a repaint composes the whole window, drawing first any 3D view that waits to be
// drawn: a report then took the GUI thread away for the length of a 3D frame, while a
// click waited. The line paints a report with a later pass of the loop, never inside it.
TEST(StatusLineProgress, AReportIsPaintedByTheLoopNeverInsideIt)
{
    Window w;
    ASSERT_TRUE(kittest::showActive(&w.window));
    QTest::qWait(VelmPlugin::kRepaintSpacingMilliseconds + 50);
    PaintsOfTheLabel labelPaints(w.status->findChild<QLabel*>());
    int barPaints = 0;
    struct Counter : QObject
    {
        int* count;
        explicit Counter(int* count) : count(count) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            *count += event->type() == QEvent::Paint;
            return false;
        }
    } counter(&barPaints);
    w.status->progressBar()->installEventFilter(&counter);
    const struct
    {
        const char* name;
        std::function<void()> report;
    } reports[] = {
        {"range", [&] { w.status->onRangeChange("Wrapping", 0, 10); }},
        {"value", [&] { w.status->onValueChange("Wrapping step 5", 5); }},
        {"finish", [&] { w.status->onFinish(); }},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.name);
        const int labelBefore = labelPaints.shown.size();
        const int barBefore = barPaints;
        r.report();
        EXPECT_EQ(labelPaints.shown.size(), labelBefore);
        EXPECT_EQ(barPaints, barBefore);
        EXPECT_TRUE(kittest::waitFor([&] { return barPaints > barBefore; }, 3000)) << "never painted";
        QTest::qWait(VelmPlugin::kRepaintSpacingMilliseconds + 50);
    }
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
