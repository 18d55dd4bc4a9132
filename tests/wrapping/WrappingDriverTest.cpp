#include "wrapping/WrappingDriver.h"
#include "optimization/BlasThreads.h"
#include "optimization/LargeBlockPool.h"
#include "services/progress/ProgressNotifier.h"
#include "services/threads/CancelToken.h"
#include "services/threads/LateRelease.h"
#include "tests/support/BusyNeighbours.h"
#include "tests/support/ReleaseGate.h"
#include "tests/support/WrapTestMeshes.h"
#include "wrapping/DeformationGraphCreatorUpdateCallback.h"
#include "wrapping/DeformationGraphLevels.h"
#include "wrapping/NodesCreator.h"
#include "wrapping/OFNRRCallback.h"
#include "wrapping/OptimizationUpdateCallback.h"
#include "wrapping/WrappingCallback.h"
#include "wrapping/WrappingParameters.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <omp.h>
#include <vector>

using WrapTest::Mesh;

namespace {

Wrapping::WrappingResult wrap(const Mesh& base, const Mesh& scan, const Wrapping::WrappingParameters& p,
                              const QVector<Velm::VPointOnTriangle>& basePoints = {},
                              const QVector<Velm::VPointOnTriangle>& scanPoints = {},
                              const QVector<char>& exclusion = {}, Wrapping::OFNRRCallback* callback = nullptr,
                              DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback* graph = nullptr,
                              const Velm::CancelToken& cancel = Velm::CancelToken())
{
    WrapTest::QuietDebug quiet;
    return Wrapping::zuveBasemesh(base.vertices, base.triangles, scan.vertices, WrapTest::normals(scan), scan.triangles,
                                  basePoints, scanPoints, exclusion, callback, graph, &p, cancel);
}

// A cancelled run fails and hands out no shape.
void expectCancelledWithoutShape(const Wrapping::WrappingResult& r)
{
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.vertices.isEmpty());
}

// Distance from p to the ellipsoid with semi-axes a: the closest point is
// a_i^2 p_i / (a_i^2 + t) for the root t of sum (x_i / a_i)^2 = 1, found by bisection.
double ellipsoidDistance(const QVector3D& p, const QVector3D& a)
{
    auto g = [&](double t) {
        double s = 0;
        for (int i = 0; i < 3; ++i) {
            const double x = double(a[i]) * double(p[i]) / (double(a[i]) * double(a[i]) + t);
            s += x * x;
        }
        return s - 1.0;
    };
    const double minA2 = std::pow(std::min({a.x(), a.y(), a.z()}), 2);
    double lo = -minA2 + 1e-12, hi = 1e3;
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (lo + hi);
        (g(mid) > 0 ? lo : hi) = mid;
    }
    const double t = 0.5 * (lo + hi);
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const double a2 = double(a[i]) * double(a[i]);
        const double x = a2 * double(p[i]) / (a2 + t);
        d2 += (x - double(p[i])) * (x - double(p[i]));
    }
    return std::sqrt(d2);
}

Wrapping::WrappingParameters smallRun()
{
    Wrapping::WrappingParameters p;
    p.nSubdivisions = 2;
    p.nICPIterations = 2;
    p.nUsualLevMarIters = 3;
    p.nEndLevMarIters = 4;
    return p;
}

} // namespace

TEST(WrappingDriver, IdentityScanKeepsEveryVertex)
{
    const Mesh sphere = WrapTest::mapped(WrapTest::icosphere(3), [](const QVector3D& v) { return v * 0.5f; });
    const Wrapping::WrappingResult r = wrap(sphere, sphere, Wrapping::WrappingParameters());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const float tolerance = 1e-5f * WrapTest::diagonal(sphere.vertices);
    float worst = 0.0f;
    for (int i = 0; i < sphere.vertices.size(); ++i)
        worst = std::max(worst, (r.vertices[i] - sphere.vertices[i]).length());
    EXPECT_LT(worst, tolerance);
    EXPECT_EQ(r.statistics.nodeCounts.size(), 3);
    EXPECT_EQ(r.statistics.solves.size(), 15);
}

TEST(WrappingDriver, SphereOntoEllipsoidWithPolePoints)
{
    const QVector3D axes(1.3f, 0.8f, 1.0f);
    const Mesh base = WrapTest::icosphere(3);
    const Mesh scan = WrapTest::mapped(WrapTest::icosphere(4), [&](const QVector3D& v) { return v * axes; });
    QVector<Velm::VPointOnTriangle> basePoints, scanPoints;
    QVector<QVector3D> targets;
    for (const QVector3D& d : {QVector3D(1, 0, 0), QVector3D(-1, 0, 0), QVector3D(0, 1, 0), QVector3D(0, -1, 0),
                               QVector3D(0, 0, 1), QVector3D(0, 0, -1)}) {
        basePoints.append(WrapTest::pointAtVertex(base, WrapTest::extremeVertex(base, d)));
        const int s = WrapTest::extremeVertex(scan, d);
        scanPoints.append(WrapTest::pointAtVertex(scan, s));
        targets.append(scan.vertices[s]);
    }
    const Wrapping::WrappingResult r = wrap(base, scan, Wrapping::WrappingParameters(), basePoints, scanPoints);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    const float diag = WrapTest::diagonal(scan.vertices);
    double mean = 0;
    for (const QVector3D& v : r.vertices)
        mean += ellipsoidDistance(v, axes);
    mean /= r.vertices.size();
    EXPECT_LT(mean, 1e-3 * diag);
    EXPECT_EQ(WrapTest::flippedTriangles(base.vertices, r.vertices, base.triangles), 0);
    for (int m = 0; m < basePoints.size(); ++m) {
        const QVector3D landed = basePoints[m].position(r.vertices, base.triangles);
        EXPECT_LT((landed - targets[m]).length(), 2e-3f * diag) << "point " << m;
    }

    // The solver's phases are parts of the solve time the harness reports.
    const Wrapping::WrappingStatistics& t = r.statistics;
    EXPECT_GT(t.factorisationSeconds, 0.0);
    EXPECT_GT(t.normalEquationsSeconds, 0.0);
    EXPECT_LE(t.jacobianSeconds + t.normalEquationsSeconds + t.factorisationSeconds, t.solveSeconds);
}

TEST(WrappingDriver, BumpyGridOntoBentTwistedFinerCopyMatchesKnownTruth)
{
    auto bumps = [](const QVector3D& v) {
        return QVector3D(v.x(), v.y(), 0.04f * std::sin(6.0f * v.x()) * std::cos(5.0f * v.y()));
    };
    // Bend about the y axis and twist about the x axis, smooth and exact.
    auto bendTwist = [](const QVector3D& v) {
        const float angle = 0.6f * (v.x() - 0.5f);
        const float twist = 0.5f * v.x();
        const float y = v.y() - 0.5f;
        const float yr = y * std::cos(twist) - v.z() * std::sin(twist);
        const float zr = y * std::sin(twist) + v.z() * std::cos(twist);
        const float radius = 1.5f + zr;
        return QVector3D(radius * std::sin(angle), yr + 0.5f, radius * std::cos(angle) - 1.5f);
    };
    const Mesh base = WrapTest::mapped(WrapTest::grid(14), bumps);
    const Mesh scan = WrapTest::mapped(WrapTest::mapped(WrapTest::grid(42), bumps), bendTwist);
    QVector<Velm::VPointOnTriangle> basePoints, scanPoints;
    // Corners and centre: grid vertex (i, j) of the base is vertex (3i, 3j) of the scan.
    for (const QPoint& c : {QPoint(0, 0), QPoint(14, 0), QPoint(0, 14), QPoint(14, 14), QPoint(7, 7)}) {
        basePoints.append(WrapTest::pointAtVertex(base, c.y() * 15 + c.x()));
        scanPoints.append(WrapTest::pointAtVertex(scan, 3 * c.y() * 43 + 3 * c.x()));
    }
    const Wrapping::WrappingResult r = wrap(base, scan, Wrapping::WrappingParameters(), basePoints, scanPoints);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    double mean = 0;
    for (int i = 0; i < base.vertices.size(); ++i)
        mean += (r.vertices[i] - bendTwist(base.vertices[i])).length();
    mean /= base.vertices.size();
    EXPECT_LT(mean, 0.01 * WrapTest::diagonal(scan.vertices));
    EXPECT_EQ(WrapTest::flippedTriangles(WrapTest::mapped(base, bendTwist).vertices, r.vertices, base.triangles), 0);
}

TEST(WrappingDriver, ExcludedVerticesDoNotFollowTheScan)
{
    const Mesh base = WrapTest::icosphere(2);
    // A raised cap: vertices above z = 0.6 pushed out by 30 %.
    const Mesh scan = WrapTest::mapped(base, [](const QVector3D& v) { return v.z() > 0.6f ? v * 1.3f : v; });
    QVector<char> exclusion(base.vertices.size(), 0);
    for (int i = 0; i < base.vertices.size(); ++i)
        exclusion[i] = base.vertices[i].z() > 0.5f ? 1 : 0;
    const Wrapping::WrappingResult followed = wrap(base, scan, Wrapping::WrappingParameters());
    const Wrapping::WrappingResult excluded = wrap(base, scan, Wrapping::WrappingParameters(), {}, {}, exclusion);
    ASSERT_TRUE(followed.ok && excluded.ok);
    // The top vertex: it follows the cap without exclusion, and stays near the sphere with it.
    const int top = WrapTest::extremeVertex(base, QVector3D(0, 0, 1));
    EXPECT_GT(followed.vertices[top].length(), 1.25f);
    EXPECT_LT(excluded.vertices[top].length(), 1.1f);
}

namespace {

// Forwards to the application's callback and writes down every call.
class RecordingCallback : public Wrapping::WrappingCallback
{
public:
    QStringList calls;
    struct Result
    {
        int k, i, a, c;
    };
    QVector<Result> results;
    int k = 0, i = 0, a = 0, c = 0;

    void onIterationResult(const QVector<QVector3D>& v, const QVector<QVector3D>& n) override
    {
        calls << "onIterationResult";
        results.append({k, i, a, c++});
        WrappingCallback::onIterationResult(v, n);
    }
    void onSubdivisionResult(const QVector<QVector3D>& v, const QVector<QVector3D>& n) override
    {
        calls << "onSubdivisionResult";
        WrappingCallback::onSubdivisionResult(v, n);
    }
    void setSubdivisionCount(int n) override
    {
        calls << QString("setSubdivisionCount %1").arg(n);
        WrappingCallback::setSubdivisionCount(n);
    }
    void setSubdivisionIndex(int v) override
    {
        calls << QString("setSubdivisionIndex %1").arg(v);
        k = v;
        WrappingCallback::setSubdivisionIndex(v);
    }
    void setIcpIterationCount(int m) override
    {
        calls << QString("setIcpIterationCount %1").arg(m);
        WrappingCallback::setIcpIterationCount(m);
    }
    void setIcpIterationIndex(int v) override
    {
        calls << QString("setIcpIterationIndex %1").arg(v);
        i = v;
        WrappingCallback::setIcpIterationIndex(v);
    }
    void setOptimizationIterationCount(int v) override
    {
        calls << QString("setOptimizationIterationCount %1").arg(v);
        a = v;
        c = 0;
        WrappingCallback::setOptimizationIterationCount(v);
    }
    void onIcpIterationFinished() override
    {
        calls << "onIcpIterationFinished";
        WrappingCallback::onIcpIterationFinished();
    }
    void onFinished() override
    {
        calls << "onFinished";
        WrappingCallback::onFinished();
    }
};

} // namespace

TEST(WrappingDriver, ProgressSequenceOfASmallRun)
{
    const Mesh sphere = WrapTest::icosphere(2);
    const Mesh scan = WrapTest::stretched(sphere);
    QStringList events;
    ProgressNotifier* notifier = ProgressNotifier::instance();
    QObject context;
    QObject::connect(notifier, &ProgressNotifier::rangeChanged, &context, [&](QString text, int lo, int hi) {
        events << QString("range %1 %2 %3").arg(text).arg(lo).arg(hi);
    });
    QObject::connect(notifier, &ProgressNotifier::valueChanged, &context, [&](QString text, int value) {
        if (text.startsWith("Wrapping"))
            events << QString("value %1 %2").arg(text).arg(value);
    });
    QObject::connect(notifier, &ProgressNotifier::finished, &context, [&] { events << "finished"; });

    RecordingCallback callback;
    const Wrapping::WrappingParameters p = smallRun();
    const Wrapping::WrappingResult r = wrap(sphere, scan, p, {}, {}, {}, &callback);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QCoreApplication::processEvents();
    // The callback calls in the order of the wrapping's steps (levels, then ICP
    // iterations in each), with the solver's own iterations in between.
    QStringList expected{"setSubdivisionCount 2"};
    QStringList calls = callback.calls;
    calls.removeAll("onIterationResult");
    for (int k = 0; k < 2; ++k) {
        expected << QString("setSubdivisionIndex %1").arg(k) << "onSubdivisionResult"
                 << "setIcpIterationCount 2";
        for (int i = 0; i < 2; ++i)
            expected << QString("setIcpIterationIndex %1").arg(i)
                     << QString("setOptimizationIterationCount %1").arg(i == 1 ? 4 : 3) << "onIcpIterationFinished";
    }
    expected << "onFinished";
    EXPECT_EQ(calls, expected);

    // A report at each level's start, each round's pairing, each solve's start,
    // after every solver iteration (the text as before it) and one after each
    // solve; the value of each, by the formula step (a (m k + i) + c) / a in
    // integers, step = 100 / (n m), and at a round's start step (m k + i). An
    // empty text stands for the one before.
    const int step = 100 / (2 * 2);
    QVector<QPair<QString, int>> expectedReports;
    int k = 0, i = 0, result = 0;
    bool solved = false;
    const auto level = [&] { return QString("Wrapping (subdivision %1 of 2)").arg(k + 1); };
    const auto round = [&] { return level() + QString(": round %1 of 2").arg(i + 1); };
    for (const QString& call : callback.calls) {
        const int argument = call.section(' ', 1).toInt();
        if (call.startsWith("setSubdivisionIndex")) {
            k = argument;
            expectedReports.append({level() + ": starting", step * 2 * k});
        } else if (call.startsWith("setIcpIterationIndex")) {
            i = argument;
            solved = false;
            expectedReports.append({round() + ", pairing with the scan", step * (2 * k + i)});
        } else if (call.startsWith("setOptimizationIterationCount")) {
            // No iteration done yet: the round's start.
            expectedReports.append(
                {round() + QString(", solving (at most %1 iterations)").arg(argument), step * (2 * k + i)});
        } else if (call == "onIcpIterationFinished") {
            solved = true;
        } else if (call == "onIterationResult") {
            const auto& res = callback.results[result++];
            const int value = step * (res.a * (2 * res.k + res.i) + res.c) / res.a;
            expectedReports.append({solved ? round() + " done" : QString(), value});
        }
    }
    const int wrapStart = events.indexOf("range Wrapping 0 100");
    ASSERT_GE(wrapStart, 0);
    EXPECT_EQ(wrapStart, 0); // no graph callback was given
    EXPECT_EQ(events.last(), "finished");
    // A solve that takes long names the iteration being worked on with the
    // solver's work count, keeping the value; on a slow machine that may happen
    // here too. Such reports are checked as they come and set the text that the
    // next results keep: a result after one repeats its text with a new value,
    // so only a new step count marks the solver's own report.
    QString text;
    int value = 0;
    int next = 0;
    for (int j = wrapStart + 1; j + 1 < events.size(); ++j) {
        const QString report = events[j].mid(QString("value ").size());
        const QString reportText = report.section(' ', 0, -2);
        const int reportValue = report.section(' ', -1).toInt();
        if (reportText.contains(", solver step ") && reportText != text) {
            EXPECT_TRUE(reportText.startsWith(text.section(',', 0, 0) + ", iteration ")) << report.toStdString();
            EXPECT_EQ(reportValue, value);
        } else {
            ASSERT_LT(next, expectedReports.size()) << report.toStdString();
            const QPair<QString, int>& e = expectedReports[next++];
            EXPECT_EQ(reportText, e.first.isEmpty() ? text : e.first) << "report " << next;
            EXPECT_EQ(reportValue, e.second) << "report " << next;
        }
        text = reportText;
        value = reportValue;
    }
    EXPECT_EQ(next, expectedReports.size());
    // After each solve exactly one report more than the solver gave.
    int afterSolves = 0;
    for (int j = 0; j + 1 < callback.calls.size(); ++j)
        if (callback.calls[j] == "onIcpIterationFinished" && callback.calls[j + 1] == "onIterationResult")
            ++afterSolves;
    EXPECT_EQ(afterSolves, 4);
}

namespace {

// Records, at every solver iteration of a fit, the team that an OpenMP region
// opened there gets and whether the runtime may cut teams: the solve's own
// loops run on this thread under the same settings.
class SolveTeamRecorder : public Wrapping::OFNRRCallback
{
public:
    std::vector<int> teams;
    int dynamicTeams = 0; // iterations at which the runtime might have cut teams

    void onIterationResult(const QVector<QVector3D>&, const QVector<QVector3D>&) override
    {
        if (!solving)
            return; // the result after a solve, under the caller's settings again
        int team = 0;
#pragma omp parallel
        {
#pragma omp single
            team = omp_get_num_threads();
        }
        teams.push_back(team);
        dynamicTeams += omp_get_dynamic() ? 1 : 0;
    }
    void setOptimizationIterationCount(int) override
    {
        solving = true;
    }
    void onIcpIterationFinished() override
    {
        solving = false;
    }
    void onSubdivisionResult(const QVector<QVector3D>&, const QVector<QVector3D>&) override {}
    void setSubdivisionCount(int) override {}
    void setSubdivisionIndex(int) override {}
    void setIcpIterationCount(int) override {}
    void setIcpIterationIndex(int) override {}
    void onFinished() override {}

private:
    bool solving = false;
};

} // namespace

// Beside processes that keep every processor busy, the processors left free
// fall to one, yet a wrap's solves run their loops on a team of every
// processor the process may use: the kernel shares the processors among all
// runnable threads, so a team of the free ones (a single thread) would get one
// share of the machine where the whole team gets one per thread. Dynamic teams
// would leave the size to the runtime's reading of the load.
TEST(WrappingDriver, SolvesKeepTheirWholeTeamBesideBusyNeighbours)
{
    const int threadsBefore = omp_get_max_threads();
    const int dynamicBefore = omp_get_dynamic();
    const int processors = std::min(omp_get_num_procs(), threadsBefore);
    if (processors < 2)
        GTEST_SKIP() << "one processor: no team to keep";
    const Mesh sphere = WrapTest::icosphere(2);
    const Mesh scan = WrapTest::stretched(sphere);
    SolveTeamRecorder recorder;
    {
        OrlimTest::BusyNeighbours busy;
        ASSERT_TRUE(busy.waitUntilOneProcessorIsFree()) << "the busy processes never showed as runnable";
        const Wrapping::WrappingResult r = wrap(sphere, scan, smallRun(), {}, {}, {}, &recorder);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // The neighbours were still there at the end: every solve met them.
        ASSERT_EQ(SparseLMBackend::freeProcessorCount(0), 1);
    }
    ASSERT_FALSE(recorder.teams.empty());
    EXPECT_EQ(recorder.teams, std::vector<int>(recorder.teams.size(), processors));
    EXPECT_EQ(recorder.dynamicTeams, 0);
    // The caller's own settings come back after the wrap.
    EXPECT_EQ(omp_get_max_threads(), threadsBefore);
    EXPECT_EQ(omp_get_dynamic(), dynamicBefore);
}

// A run cancelled before it starts builds no graph level and fits nothing; the
// result is cancelled and carries no shape.
TEST(WrappingDriver, CancelBeforeTheRunBuildsAndFitsNothing)
{
    const Mesh sphere = WrapTest::icosphere(2);
    RecordingCallback callback;
    Velm::CancelToken cancel;
    cancel.cancel();
    const Wrapping::WrappingParameters p = smallRun();
    expectCancelledWithoutShape(wrap(sphere, sphere, p, {}, {}, {}, &callback, nullptr, cancel));
    EXPECT_EQ(callback.calls, QStringList());
}

namespace {

// Writes down the run's calls and holds the run's token, which the callbacks
// derived from it cancel at some report.
class CancellingCallback : public RecordingCallback
{
public:
    explicit CancellingCallback(const Velm::CancelToken& cancel) : cancel(cancel) {}

protected:
    Velm::CancelToken cancel;
};

// Cancels the run's token from inside the fit once the solver has reported
// `after` iterations.
class CancelAfterResults : public CancellingCallback
{
public:
    CancelAfterResults(int after, const Velm::CancelToken& cancel) : CancellingCallback(cancel), after(after) {}
    void onIterationResult(const QVector<QVector3D>& v, const QVector<QVector3D>& n) override
    {
        RecordingCallback::onIterationResult(v, n);
        if (results.size() == after)
            cancel.cancel();
    }

private:
    int after;
};

// Writes down the graph construction's calls; cancels the run's token at the
// `at`-th report of the node phase or of the weight phase.
class CancellingGraphCallback : public DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback
{
public:
    CancellingGraphCallback(const Velm::CancelToken& cancel, int atNode, int atWeight)
        : cancel(cancel), atNode(atNode), atWeight(atWeight)
    {}
    void begin(int n) override { calls << QString("begin %1").arg(n); }
    void setLevel(int level) override { calls << QString("setLevel %1").arg(level); }
    void beginNodes(int) override { calls << "beginNodes"; }
    void nodesProgress(int) override
    {
        ++nodes;
        if (nodes == atNode)
            cancel.cancel();
    }
    void endNodes() override { calls << QString("%1 nodes").arg(nodes) << "endNodes"; }
    void beginWeights(int) override { calls << "beginWeights"; }
    void weightsProgress(int) override
    {
        ++weights;
        if (weights == atWeight)
            cancel.cancel();
    }
    void endWeights() override { calls << QString("%1 weights").arg(weights) << "endWeights"; }
    void finish() override { calls << "finish"; }

    QStringList calls;

private:
    Velm::CancelToken cancel;
    int atNode;
    int atWeight;
    int nodes = 0;
    int weights = 0;
};

} // namespace

// A cancel inside the first solve ends it before its next iteration and the run with
// it: no further shape reaches the callback, no round is finished and no next level
// starts. Whether the level was the last or not, the result is cancelled and
// carries no shape.
TEST(WrappingDriver, CancelDuringASolveEndsTheRunWithoutAnotherShapeOrLevel)
{
    const Mesh sphere = WrapTest::icosphere(2);
    const Mesh scan = WrapTest::stretched(sphere);
    for (const int levels : {2, 1}) {
        SCOPED_TRACE(levels);
        Velm::CancelToken cancel;
        CancelAfterResults callback(2, cancel);
        Wrapping::WrappingParameters p = smallRun();
        p.nSubdivisions = levels;
        expectCancelledWithoutShape(wrap(sphere, scan, p, {}, {}, {}, &callback, nullptr, cancel));
        EXPECT_EQ(callback.results.size(), 2);
        EXPECT_EQ(callback.calls, (QStringList{QString("setSubdivisionCount %1").arg(levels), "setSubdivisionIndex 0",
                                               "onSubdivisionResult", "setIcpIterationCount 2",
                                               "setIcpIterationIndex 0", "setOptimizationIterationCount 3",
                                               "onIterationResult", "onIterationResult", "onFinished"}));
    }
}

// A cancel while a level starts (its rigid fits of every node) leaves the start
// unreported: the shown mesh gets no start shape, and the level is not fitted.
TEST(WrappingDriver, CancelWhileALevelStartsReportsNoStartShapeAndFitsNothing)
{
    const Mesh sphere = WrapTest::icosphere(2);
    const Mesh scan = WrapTest::stretched(sphere);
    // Cancels as the second level is announced, just before its start.
    class CancelAtLevelOne : public CancellingCallback
    {
    public:
        using CancellingCallback::CancellingCallback;
        void setSubdivisionIndex(int v) override
        {
            RecordingCallback::setSubdivisionIndex(v);
            if (v == 1)
                cancel.cancel();
        }
    };
    Velm::CancelToken cancel;
    CancelAtLevelOne callback(cancel);
    const Wrapping::WrappingParameters p = smallRun();
    expectCancelledWithoutShape(wrap(sphere, scan, p, {}, {}, {}, &callback, nullptr, cancel));
    const int announced = callback.calls.indexOf("setSubdivisionIndex 1");
    ASSERT_GE(announced, 0);
    EXPECT_EQ(callback.calls.mid(announced), (QStringList{"setSubdivisionIndex 1", "onFinished"}));
}

// A run that the cancel stops between two rounds (no solve under way) returns
// before its buffers are freed: while the
// release thread is held, the levels' analyses (their factors, from the pool of
// large blocks) are still in use after the return, and the blocks that the
// first round's solve left kept for the next one are out of the pool. Once the
// release goes on, both are given back to the system: nothing of the run stays
// mapped, neither in use nor kept.
TEST(WrappingDriver, ACancelledRunFreesItsBuffersAfterItHasReturnedAndLeavesNoBlockKept)
{
    const Mesh sphere = WrapTest::icosphere(4);
    const Mesh scan = WrapTest::stretched(sphere);
    class CancelAfterTheFirstRound : public CancellingCallback
    {
    public:
        using CancellingCallback::CancellingCallback;
        void onIcpIterationFinished() override
        {
            RecordingCallback::onIcpIterationFinished();
            keptAtCancel = SparseLMBackend::largeBlockPoolStatistics().keptBytes;
            cancel.cancel();
        }
        std::size_t keptAtCancel = 0;
    };
    SparseLMBackend::releaseKeptLargeBlocks();
    Velm::waitForLateReleases();
    const SparseLMBackend::LargeBlockPoolStatistics before = SparseLMBackend::largeBlockPoolStatistics();
    std::promise<void> open;
    Velm::releaseLater(testsupport::Gate{open.get_future().share()});
    Velm::CancelToken cancel;
    CancelAfterTheFirstRound callback(cancel);
    const Wrapping::WrappingResult r = wrap(sphere, scan, smallRun(), {}, {}, {}, &callback, nullptr, cancel);
    const SparseLMBackend::LargeBlockPoolStatistics returned = SparseLMBackend::largeBlockPoolStatistics();
    open.set_value();
    Velm::waitForLateReleases();
    const SparseLMBackend::LargeBlockPoolStatistics released = SparseLMBackend::largeBlockPoolStatistics();
    expectCancelledWithoutShape(r);
    EXPECT_EQ(callback.calls.count("onIcpIterationFinished"), 1);
    ASSERT_GT(callback.keptAtCancel, 0u);
    EXPECT_GT(returned.liveBytes, before.liveBytes);
    EXPECT_EQ(returned.keptBytes, 0u);
    EXPECT_EQ(released.liveBytes, before.liveBytes);
    EXPECT_EQ(released.keptBytes, 0u);
}

// A cancel inside a solve: the solve's own arrays (its Jacobian, normal matrix and
// factor, from the pool of large blocks) stay with the run, which hands everything
// over once, at its return. Up to its last report, right before that hand-over, the
// late release has freed none of them, even when waited for; once the run has
// returned and the release has run, nothing of it stays in use or kept. One level,
// so that no analysis of a next level is made meanwhile.
TEST(WrappingDriver, ACancelledSolvesArraysGoWithTheRunsOneHandOver)
{
    const Mesh sphere = WrapTest::icosphere(4);
    const Mesh scan = WrapTest::stretched(sphere);
    class CancelInsideTheSolve : public CancellingCallback
    {
    public:
        using CancellingCallback::CancellingCallback;
        void onIterationResult(const QVector<QVector3D>& v, const QVector<QVector3D>& n) override
        {
            RecordingCallback::onIterationResult(v, n);
            if (cancel.isCancelled())
                return;
            liveAtTheCancel = SparseLMBackend::largeBlockPoolStatistics().liveBytes;
            cancel.cancel();
        }
        void onFinished() override
        {
            Velm::waitForLateReleases();
            liveAtTheEnd = SparseLMBackend::largeBlockPoolStatistics().liveBytes;
            RecordingCallback::onFinished();
        }
        std::size_t liveAtTheCancel = 0;
        std::size_t liveAtTheEnd = 0;
    };
    SparseLMBackend::releaseKeptLargeBlocks();
    Velm::waitForLateReleases();
    const SparseLMBackend::LargeBlockPoolStatistics before = SparseLMBackend::largeBlockPoolStatistics();
    Velm::CancelToken cancel;
    CancelInsideTheSolve callback(cancel);
    Wrapping::WrappingParameters p = smallRun();
    p.nSubdivisions = 1;
    const Wrapping::WrappingResult r = wrap(sphere, scan, p, {}, {}, {}, &callback, nullptr, cancel);
    Velm::waitForLateReleases();
    const SparseLMBackend::LargeBlockPoolStatistics released = SparseLMBackend::largeBlockPoolStatistics();
    expectCancelledWithoutShape(r);
    EXPECT_EQ(callback.calls.count("onIcpIterationFinished"), 0);
    EXPECT_GT(callback.liveAtTheCancel, before.liveBytes);
    EXPECT_GE(callback.liveAtTheEnd, callback.liveAtTheCancel);
    EXPECT_EQ(released.liveBytes, before.liveBytes);
    EXPECT_EQ(released.keptBytes, 0u);
}

// A cancel while the graph's nodes are sampled, or while the weights of a level
// are computed, ends that phase at the next node or vertex, and the construction
// before any further phase and level; nothing is fitted and the result carries
// no shape.
TEST(WrappingDriver, CancelDuringTheGraphConstructionEndsItAndTheRunBeforeAnyFit)
{
    // Three blocks of the weight phase's parallel work (1024 vertices each).
    const Mesh sphere = WrapTest::icosphere(4);
    const Mesh scan = WrapTest::stretched(sphere);
    struct Case
    {
        const char* phase;
        int atNode;
        int atWeight;
        QStringList expected;
    };
    const QStringList nodesCut{"begin 2", "setLevel 0", "beginNodes", "3 nodes", "endNodes", "finish"};
    for (const Case& c : {Case{"nodes", 3, 0, nodesCut}, Case{"weights", 0, 10, {}}}) {
        SCOPED_TRACE(c.phase);
        Velm::CancelToken cancel;
        CancellingGraphCallback graph(cancel, c.atNode, c.atWeight);
        RecordingCallback fit;
        const Wrapping::WrappingParameters p = smallRun();
        expectCancelledWithoutShape(wrap(sphere, scan, p, {}, {}, {}, &fit, &graph, cancel));
        EXPECT_EQ(fit.calls, QStringList());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(graph.calls, c.expected);
        } else {
            // The whole node phase, then the weights up to the cancel.
            ASSERT_EQ(graph.calls.size(), 9) << graph.calls.join(", ").toStdString();
            EXPECT_EQ(graph.calls.mid(0, 3), (QStringList{"begin 2", "setLevel 0", "beginNodes"}));
            EXPECT_EQ(graph.calls.mid(4),
                      (QStringList{"endNodes", "beginWeights", "10 weights", "endWeights", "finish"}));
        }
    }
}

// The solver's observer hands out no shape once the run's cancel reads true, so
// that the shown mesh stays as it was at the cancel.
TEST(WrappingDriver, TheSolverObserverHandsOutNoShapeAfterTheCancel)
{
    const Mesh sphere = WrapTest::icosphere(1);
    const Velm::VCompressedRows<int> vertexNodes(QVector<int>(sphere.vertices.size(), 1), sphere.vertices.size(), 0);
    const Velm::VCompressedRows<float> vertexWeights(QVector<int>(sphere.vertices.size(), 1), sphere.vertices.size(),
                                                     1.0f);
    const QVector<QVector3D> nodes{QVector3D()};
    Velm::CancelToken cancel;
    RecordingCallback callback;
    Wrapping::OptimizationUpdateCallback observer(&vertexNodes, &vertexWeights, &nodes, &sphere.vertices, 1.0f,
                                                  &callback, cancel);
    const double variables[6] = {0.1, 0, 0, 0, 0, 0};
    observer(variables, 6, 0);
    cancel.cancel();
    observer(variables, 6, 0);
    EXPECT_EQ(callback.calls, QStringList{"onIterationResult"});
}

namespace {

Wrapping::WrappingParameters withCounts(int subdivisions, int icp, int usual, int end)
{
    Wrapping::WrappingParameters p;
    p.nSubdivisions = subdivisions;
    p.nICPIterations = icp;
    p.nUsualLevMarIters = usual;
    p.nEndLevMarIters = end;
    return p;
}

} // namespace

// Counts that leave the solver nothing to do would end as success with the
// unchanged mesh: they are refused before any work.
TEST(WrappingDriver, SettingsThatWouldFitNothingAreRefused)
{
    const Mesh sphere = WrapTest::icosphere(1);
    struct Case
    {
        const char* name;
        int subdivisions, icp, usual, end;
        float minCos;
    };
    const Case cases[] = {
        {"no levels", 0, 5, 20, 100, 0.65f},
        {"negative levels", -2, 5, 20, 100, 0.65f},
        {"no ICP iterations", 2, 0, 20, 100, 0.65f},
        {"solver caps of zero", 2, 2, 0, 0, 0.65f},
        {"negative counts", 2, -1, -3, -3, 0.65f},
        {"the only ICP iteration has a cap of zero", 2, 1, 20, 0, 0.65f},
        {"no normals are that close", 2, 2, 20, 100, 1.5f},
    };
    for (const Case& c : cases) {
        Wrapping::WrappingParameters p = withCounts(c.subdivisions, c.icp, c.usual, c.end);
        p.minCosBetweenNormals = c.minCos;
        RecordingCallback callback;
        const Wrapping::WrappingResult r = wrap(sphere, sphere, p, {}, {}, {}, &callback);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        EXPECT_TRUE(r.vertices.isEmpty()) << c.name;
        EXPECT_TRUE(callback.calls.isEmpty()) << c.name;
    }
}

// A scan whose normals all face away from the base leaves no pair at any level;
// without pairs the levels keep their transforms, which is no fit at all.
TEST(WrappingDriver, NoPairAtAnyLevelIsAFailure)
{
    const Mesh sphere = WrapTest::icosphere(2);
    const Mesh scan = WrapTest::mapped(sphere, [](const QVector3D& v) { return v * 1.1f; });
    QVector<QVector3D> inward = WrapTest::normals(scan);
    for (QVector3D& n : inward)
        n = -n;
    const Wrapping::WrappingParameters p = smallRun();
    WrapTest::QuietDebug quiet;
    Wrapping::WrappingResult r = Wrapping::zuveBasemesh(sphere.vertices, sphere.triangles, scan.vertices, inward,
                                                        scan.triangles, {}, {}, {}, nullptr, nullptr, &p);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.error.contains("No base vertex")) << r.error.toStdString();
    // The setting is named as the Preferences show it.
    EXPECT_TRUE(r.error.contains("Normals Threshold")) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains("minCos")) << r.error.toStdString();
    EXPECT_TRUE(r.vertices.isEmpty());
    // Every base vertex excluded leaves no pair either.
    r = wrap(sphere, scan, p, {}, {}, QVector<char>(sphere.vertices.size(), 1));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("No base vertex")) << r.error.toStdString();
}

TEST(WrappingDriver, UnusualCountsFinishWithoutNaN)
{
    const Mesh sphere = WrapTest::icosphere(2);
    const Mesh scan = WrapTest::mapped(sphere, [](const QVector3D& v) { return v * 1.1f; });
    struct Case
    {
        const char* name;
        int subdivisions, icp, usual, end;
        bool expectRest;
    };
    const Case cases[] = {
        {"one ICP iteration", 2, 1, 20, 5, false},
        {"no cap but the last", 2, 2, 0, 5, false},
    };
    for (const Case& c : cases) {
        const Wrapping::WrappingParameters p = withCounts(c.subdivisions, c.icp, c.usual, c.end);
        RecordingCallback callback; // its progress divides by the cap
        const Wrapping::WrappingResult r = wrap(sphere, scan, p, {}, {}, {}, &callback);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString();
        float moved = 0;
        for (int i = 0; i < sphere.vertices.size(); ++i) {
            ASSERT_TRUE(std::isfinite(r.vertices[i].x())) << c.name;
            moved = std::max(moved, (r.vertices[i] - sphere.vertices[i]).length());
        }
        if (c.expectRest)
            EXPECT_LT(moved, 1e-5f) << c.name;
        else
            EXPECT_GT(moved, 0.05f) << c.name;
        EXPECT_EQ(callback.calls.last(), "onFinished") << c.name;
    }
    EXPECT_FLOAT_EQ(Wrapping::stepThreshold(0, 1, 0.01f, 0.002f), 0.002f);
    const float expected[] = {0.01f, 0.008f, 0.006f, 0.004f, 0.002f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(Wrapping::stepThreshold(i, 5, 0.01f, 0.002f), expected[i], 1e-9f);
}

TEST(WrappingDriver, BadInputIsRefusedWithAMessage)
{
    const Mesh sphere = WrapTest::icosphere(1);
    const QVector<QVector3D> normals = WrapTest::normals(sphere);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::function<void(Mesh&, Mesh&, QVector<QVector3D>&, QVector<Velm::VPointOnTriangle>&,
                           QVector<Velm::VPointOnTriangle>&, QVector<char>&, Wrapping::WrappingParameters&)>
            spoil;
    };
    const Case cases[] = {
        {"empty base", [](Mesh& b, Mesh&, auto&, auto&, auto&, auto&, auto&) { b.vertices.clear(); }},
        {"NaN base vertex", [&](Mesh& b, Mesh&, auto&, auto&, auto&, auto&, auto&) { b.vertices[3].setX(nan); }},
        {"base corner out of range", [](Mesh& b, Mesh&, auto&, auto&, auto&, auto&, auto&) { b.triangles[5] = 999; }},
        {"empty scan",
         [](Mesh&, Mesh& s, auto& n, auto&, auto&, auto&, auto&) {
             s.vertices.clear();
             n.clear();
         }},
        {"normals missing", [](Mesh&, Mesh&, auto& n, auto&, auto&, auto&, auto&) { n.removeLast(); }},
        {"point lists differ",
         [](Mesh&, Mesh&, auto&, auto& bp, auto&, auto&, auto&) { bp.append(Velm::VPointOnTriangle(0, 0.3f, 0.3f)); }},
        {"point off the mesh",
         [](Mesh&, Mesh&, auto&, auto& bp, auto& sp, auto&, auto&) {
             bp.append(Velm::VPointOnTriangle(500, 0.3f, 0.3f));
             sp.append(Velm::VPointOnTriangle(0, 0.3f, 0.3f));
         }},
        {"exclusion size", [](Mesh&, Mesh&, auto&, auto&, auto&, auto& e, auto&) { e = QVector<char>(3, 0); }},
        {"no nodes per vertex", [](Mesh&, Mesh&, auto&, auto&, auto&, auto&, auto& p) { p.nNodesToUse = 0; }},
        {"zero sampling radius",
         [](Mesh&, Mesh&, auto&, auto&, auto&, auto&, auto& p) { p.samplingMinMultiplier = 0; }},
        {"NaN parameter", [&](Mesh&, Mesh&, auto&, auto&, auto&, auto&, auto& p) { p.maxDp = nan; }},
    };
    for (const Case& c : cases) {
        Mesh base = sphere, scan = sphere;
        QVector<QVector3D> n = normals;
        QVector<Velm::VPointOnTriangle> bp, sp;
        QVector<char> exclusion;
        Wrapping::WrappingParameters p;
        c.spoil(base, scan, n, bp, sp, exclusion, p);
        WrapTest::QuietDebug quiet;
        const Wrapping::WrappingResult r = Wrapping::zuveBasemesh(
            base.vertices, base.triangles, scan.vertices, n, scan.triangles, bp, sp, exclusion, nullptr, nullptr, &p);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        EXPECT_TRUE(r.vertices.isEmpty()) << c.name;
    }
}

namespace {

// Builds levels whose weights are not numbers, as a broken sampler would.
class NaNWeightCreator : public DeformationGraphRoutine::NodesCreator
{
public:
    int vertexCount = 0;
    void create(float, QVector<QVector3D>& nodes, Velm::VCompressedRows<int>& vertexNodes,
                Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>& graph,
                Notifier::AbstractNotifier*, Notifier::AbstractNotifier*, const Velm::CancelToken&) override
    {
        nodes = {QVector3D()};
        QVector<int> offsets;
        for (int i = 0; i <= vertexCount; ++i)
            offsets << i;
        vertexNodes = Velm::VCompressedRows<int>(offsets, QVector<int>(vertexCount, 0));
        vertexWeights = Velm::VCompressedRows<float>(offsets, QVector<float>(vertexCount, std::nanf("")));
        graph = Velm::VCompressedRows<int>(QVector<int>{0, 0}, QVector<int>());
    }
};

} // namespace

TEST(WrappingDriver, NonFiniteWeightsAreAFailureNotTheRestShape)
{
    const Mesh sphere = WrapTest::icosphere(1);
    NaNWeightCreator creator;
    creator.vertexCount = sphere.vertices.size();
    const Wrapping::WrappingParameters settings;
    RecordingCallback callback;
    WrapTest::QuietDebug quiet;
    const Wrapping::WrappingResult r = Wrapping::zuveBySubdivisions(
        sphere.vertices, sphere.vertices, WrapTest::normals(sphere), Wrapping::ControlPoints(), &creator, nullptr,
        settings, 0.1f, 0.5f, nullptr, &callback);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("not a number"));
    EXPECT_TRUE(r.vertices.isEmpty());
    EXPECT_TRUE(callback.calls.isEmpty());
}

TEST(WrappingDriver, HelpersFollowTheirTables)
{
    QVector<int> corners;
    QVector<float> weights;
    Wrapping::pointsOnTrianglesToCornerWeights({0, 1, 2, 2, 1, 3}, {Velm::VPointOnTriangle(1, 0.25f, 0.5f)}, corners,
                                               weights);
    EXPECT_EQ(corners, (QVector<int>{2, 1, 3}));
    EXPECT_EQ(weights, (QVector<float>{0.25f, 0.5f, 0.25f}));

    // Level schedules, coarsest level first, worked out by hand from
    // x = (n - 1 - k) / n. The defaults have equal control-point ends, so a
    // second case with distinct ends shows which end each schedule leaves:
    // the finest level takes Min and Final, and x = 1 (Max, Initial) is never
    // reached.
    Wrapping::WrappingParameters distinct;
    distinct.globalSmoothWeightMin = 0.1f;
    distinct.globalSmoothWeightMax = 0.9f;
    distinct.globalControlPointsWeightFinal = 10.0f;
    distinct.globalControlPointsWeightInitial = 50.0f;
    struct Schedule
    {
        Wrapping::WrappingParameters parameters;
        QVector<float> smooth, control;
    };
    const Schedule schedules[] = {
        {Wrapping::WrappingParameters(), {0.05f + 0.95f * 2.0f / 3.0f, 0.05f + 0.95f / 3.0f, 0.05f}, {10, 10, 10}},
        {distinct, {0.7f, 0.5f, 0.3f, 0.1f}, {40, 30, 20, 10}},
    };
    for (const Schedule& s : schedules) {
        const int n = s.smooth.size();
        for (int k = 0; k < n; ++k) {
            float smooth = 0, control = 0;
            Wrapping::levelWeights(k, n, s.parameters, smooth, control);
            EXPECT_NEAR(smooth, s.smooth[k], 1e-6f) << "level " << k << " of " << n;
            EXPECT_NEAR(control, s.control[k], 1e-5f) << "level " << k << " of " << n;
        }
    }
    int level = -1, row = -1, item = -1;
    QVector<Velm::VCompressedRows<float>> tables{
        Velm::VCompressedRows<float>(QVector<int>{0, 1, 3}, QVector<float>{1, 0.5f, 0.5f}),
        Velm::VCompressedRows<float>(QVector<int>{0, 0, 2}, QVector<float>{0.5f, INFINITY})};
    EXPECT_TRUE(Wrapping::hasNonFiniteWeights(tables, &level, &row, &item));
    EXPECT_EQ(level, 1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(item, 1);
    EXPECT_FALSE(Wrapping::hasNonFiniteWeights({}, nullptr, nullptr, nullptr));
}
