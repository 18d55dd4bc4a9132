#include "wrapping/WrappingCallback.h"

#include "ProgressRecorder.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using Wrapping::WrappingCallback;

namespace {

// Drives the callback the way the driver and the ICP loop do: every solve
// reports `iterationsUsed` solver steps, no more than its cap (the solver
// reports one per iteration it makes), and then the extra result after the
// ICP iteration. Returns, per ICP iteration, the values posted.
QVector<QVector<int>> runSchedule(WrappingCallback& callback, ProgressRecorder& recorder, int levels, int icp,
                                  int usualCap, int lastCap, int iterationsUsed)
{
    QVector<QVector<int>> perIteration;
    callback.setSubdivisionCount(levels);
    for (int k = 0; k < levels; ++k) {
        callback.setSubdivisionIndex(k);
        callback.onSubdivisionResult({}, {});
        callback.setIcpIterationCount(icp);
        for (int i = 0; i < icp; ++i) {
            callback.setIcpIterationIndex(i);
            const int cap = i == icp - 1 ? lastCap : usualCap;
            callback.setOptimizationIterationCount(cap);
            const int before = recorder.values().size();
            for (int c = 0; c < std::min(iterationsUsed, cap); ++c)
                callback.onIterationResult({}, {});
            callback.onIcpIterationFinished();
            callback.onIterationResult({}, {});
            perIteration.append(recorder.values().mid(before));
        }
    }
    callback.onFinished();
    return perIteration;
}

} // namespace

TEST(WrappingCallbackTest, DefaultScheduleAdvancesSixPerIcpIterationUpToNinety)
{
    ProgressRecorder recorder;
    WrappingCallback callback;
    // Defaults: 3 levels of 5 ICP iterations; caps 20 and 100, each used fully.
    const QVector<QVector<int>> values = runSchedule(callback, recorder, 3, 5, 20, 100, 20);
    ASSERT_EQ(values.size(), 15);
    for (int iteration = 0; iteration < 15; ++iteration) {
        const QVector<int>& v = values[iteration];
        EXPECT_EQ(v.first(), 6 * iteration);
        for (int x : v) {
            EXPECT_GE(x, 6 * iteration);
            EXPECT_LE(x, 6 * (iteration + 1));
        }
    }
    // The usual caps are used up: the extra result lands on the next start.
    EXPECT_EQ(values[0].last(), 6);
    EXPECT_EQ(values.last().last(), 6 * 14 + 6 * 21 / 100);

    const QVector<ProgressRecord>& all = recorder.all();
    EXPECT_EQ(all.first().kind, ProgressRecord::Range);
    EXPECT_EQ(all.first().text, "Wrapping");
    EXPECT_EQ(all.first().a, 0);
    EXPECT_EQ(all.first().b, 100);
    EXPECT_EQ(all.last().kind, ProgressRecord::Finished);
    EXPECT_EQ(all[1].text, "Wrapping (subdivision 1 of 3): starting");
    EXPECT_EQ(all[all.size() - 2].text, "Wrapping (subdivision 3 of 3): round 5 of 5 done");
    const QVector<int> posted = recorder.values();
    EXPECT_LE(*std::max_element(posted.begin(), posted.end()), 90);
}

// Every step of a run changes the status text, so that the line moves while a
// long solve's share of the bar barely does: the level's start, each round's
// pairing with the scan, the solve's start with its cap, and the result after the
// solve; the solver's results in between move the value under the same text.
TEST(WrappingCallbackTest, TextNamesTheStepOfTheRun)
{
    ProgressRecorder recorder;
    WrappingCallback callback;
    callback.setSubdivisionCount(2);
    callback.setSubdivisionIndex(0);
    callback.onSubdivisionResult({}, {});
    callback.setIcpIterationCount(2);
    callback.setIcpIterationIndex(1);
    callback.setOptimizationIterationCount(2);
    callback.onIterationResult({}, {});
    callback.onIterationResult({}, {}); // the cap: no third iteration follows
    callback.onIcpIterationFinished();
    callback.onIterationResult({}, {});
    callback.onFinished();

    // step = 100 / (2 * 2) = 25; the round is the second of the run.
    const QString round = "Wrapping (subdivision 1 of 2): round 2 of 2";
    const QVector<QPair<QString, int>> expected{
        {"Wrapping (subdivision 1 of 2): starting", 0},
        {round + ", pairing with the scan", 25},
        {round + ", solving (at most 2 iterations)", 25},
        {round + ", solving (at most 2 iterations)", 25},
        {round + ", solving (at most 2 iterations)", 37}, // 25 * (2 * 1 + 1) / 2
        {round + " done", 50},
    };
    QVector<QPair<QString, int>> posted;
    for (const ProgressRecord& r : recorder.all())
        if (r.kind == ProgressRecord::Value)
            posted.append({r.text, r.a});
    EXPECT_EQ(posted, expected);
}

namespace {

// Waits until the callback would post solver work again after a change of the line.
void waitForWorkReportInterval()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() <= Wrapping::kWorkReportMilliseconds)
        QThread::msleep(20);
}

} // namespace

// During a solve the line names the iteration being worked on with the solver's
// work count, the bar left where it is, at most once a second (each change of the
// line redraws the window): a report sooner than that after the text's last
// change, a count that has not grown, or one after the solve posts nothing.
TEST(WrappingCallbackTest, SolverWorkShowsAsAGrowingCountDuringTheIteration)
{
    ProgressRecorder recorder;
    WrappingCallback callback;
    callback.setSubdivisionCount(3);
    callback.setSubdivisionIndex(2);
    callback.setIcpIterationCount(5);
    callback.setIcpIterationIndex(4);
    callback.setOptimizationIterationCount(100);
    for (int c = 0; c < 11; ++c)
        callback.onIterationResult({}, {});
    const int before = recorder.all().size();
    callback.onSolverWorking(30); // just after the solve's start
    waitForWorkReportInterval();
    callback.onSolverWorking(40);
    callback.onSolverWorking(41); // just after the work's change
    waitForWorkReportInterval();
    callback.onSolverWorking(39);
    callback.onSolverWorking(40);
    callback.onSolverWorking(41);
    waitForWorkReportInterval();
    callback.onSolverWorking(41);
    callback.onIcpIterationFinished();
    callback.onSolverWorking(50);

    const QVector<ProgressRecord> all = recorder.all();
    ASSERT_EQ(all.size(), before + 2);
    const QString round = "Wrapping (subdivision 3 of 3): round 5 of 5";
    EXPECT_EQ(all[before - 1].text, round + ", solving (at most 100 iterations)");
    const QString iteration = round + ", iteration 12 of at most 100";
    const int value = 6 * (100 * 14 + 10) / 100; // the last result's value
    EXPECT_EQ(all[before - 1].a, value);
    EXPECT_EQ(all[before].text, iteration + ", solver step 40");
    EXPECT_EQ(all[before].a, value);
    EXPECT_EQ(all[before + 1].text, iteration + ", solver step 41");
    EXPECT_EQ(all[before + 1].a, value);
}

TEST(WrappingCallbackTest, FullLastSolveReachesNinety)
{
    ProgressRecorder recorder;
    WrappingCallback callback;
    const QVector<QVector<int>> values = runSchedule(callback, recorder, 3, 5, 20, 100, 100);
    EXPECT_EQ(values.last().last(), 90);
}

namespace {

// Runs the schedule and checks every value it posts: never below the one
// before, never above the bar's maximum, each round's pairing at the
// round's equal share times the rounds before it and its solve's start at
// the same value. Returns the last value posted.
int expectValuesOnTheBar(int levels, int rounds, int usualCap, int lastCap, int iterationsUsed)
{
    ProgressRecorder recorder;
    WrappingCallback callback;
    runSchedule(callback, recorder, levels, rounds, usualCap, lastCap, iterationsUsed);
    const QVector<ProgressRecord>& all = recorder.all();
    EXPECT_EQ(all.first().kind, ProgressRecord::Range);
    const int maximum = all.first().b;
    const int share = maximum / (levels * rounds);
    int previous = all.first().a;
    int roundsStarted = 0;
    bool afterPairing = false;
    for (const ProgressRecord& r : all) {
        if (r.kind != ProgressRecord::Value)
            continue;
        EXPECT_GE(r.a, previous) << r.text.toStdString();
        EXPECT_LE(r.a, maximum) << r.text.toStdString();
        if (afterPairing) { // the solve's start
            EXPECT_TRUE(r.text.contains(", solving (at most ")) << r.text.toStdString();
            EXPECT_EQ(r.a, previous) << r.text.toStdString();
        }
        afterPairing = r.text.endsWith(", pairing with the scan");
        if (afterPairing) {
            EXPECT_EQ(r.a, share * roundsStarted++) << r.text.toStdString();
        }
        previous = r.a;
    }
    EXPECT_EQ(roundsStarted, levels * rounds);
    return previous;
}

} // namespace

// However the levels, rounds and caps divide the bar, a run's values never
// step back and stay on it, and a run whose solves use their caps ends with
// the last round's share filled. (2 levels of 7 rounds and a cap of 3 once
// fell back from 63 to 62 at a solve's start: the round's share over the cap
// in float fell short of the round's start.)
TEST(WrappingCallbackTest, ValuesNeverStepBackAndStayOnTheBar)
{
    struct Caps
    {
        int usual, last;
    };
    const Caps capsTable[] = {{3, 3}, {1, 1}, {2, 5}, {3, 7}, {6, 6}, {7, 11}, {20, 100}, {0, 3}};
    for (int levels = 1; levels <= 4; ++levels)
        for (int rounds = 1; rounds <= 8; ++rounds)
            for (const Caps& caps : capsTable)
                for (const int used : {1, 1000}) { // one iteration per solve, or the whole cap
                    SCOPED_TRACE(QString("%1 levels of %2 rounds, caps %3 and %4, %5 iterations used")
                                     .arg(levels)
                                     .arg(rounds)
                                     .arg(caps.usual)
                                     .arg(caps.last)
                                     .arg(used)
                                     .toStdString());
                    const int last = expectValuesOnTheBar(levels, rounds, caps.usual, caps.last, used);
                    if (used == 1000) {
                        EXPECT_EQ(last, 100 / (levels * rounds) * levels * rounds);
                    }
                }
}

TEST(WrappingCallbackTest, DegenerateCountsNeverDivideByZero)
{
    struct Case
    {
        int levels, icp, cap;
        int firstValue;
    };
    const Case cases[] = {
        {3, 5, 0, 0},    // a solve without iterations: the start of its ICP iteration
        {101, 1, 10, 0}, // more iterations than percent: every value is 0
    };
    for (const Case& c : cases) {
        ProgressRecorder recorder;
        WrappingCallback callback;
        const QVector<QVector<int>> values = runSchedule(callback, recorder, c.levels, c.icp, c.cap, c.cap, 1);
        EXPECT_EQ(values[0].first(), c.firstValue);
        if (c.cap == 0) {
            EXPECT_EQ(values[1].first(), 6);
            EXPECT_EQ(values[14].first(), 84);
        } else {
            for (const QVector<int>& v : values)
                for (int x : v)
                    EXPECT_EQ(x, 0);
        }
    }
    // A huge iteration cap does not overflow the position within the run.
    WrappingCallback huge;
    huge.setSubdivisionCount(3);
    huge.setIcpIterationCount(5);
    huge.setSubdivisionIndex(2);
    huge.setIcpIterationIndex(4);
    huge.setOptimizationIterationCount(2000000000);
    EXPECT_EQ(huge.progressValue(), 84);
    // Without levels no share exists at all.
    WrappingCallback empty;
    empty.setSubdivisionCount(0);
    EXPECT_EQ(empty.progressValue(), 0);
}

TEST(WrappingCallbackTest, EveryIterationResultIsForwardedAsUpdated)
{
    WrappingCallback callback;
    QVector<QVector<QVector3D>> received;
    QObject::connect(&callback, &WrappingCallback::updated,
                     [&](QVector<QVector3D> vertices, QVector<QVector3D> nodes) { received << vertices << nodes; });
    callback.setSubdivisionCount(1);
    callback.setIcpIterationCount(1);
    callback.setOptimizationIterationCount(2);
    callback.onIterationResult({{1, 2, 3}}, {{4, 5, 6}, {7, 8, 9}});
    callback.onSubdivisionResult({{0, 0, 0}}, {});
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], (QVector<QVector3D>{{1, 2, 3}}));
    EXPECT_EQ(received[1].size(), 2);
}
