// Topological symmetry detection: the worked examples exactly, and the mirror
// partners of irregular, shuffled, bent meshes against the mirror they were
// built with.
#include "spatial/TopologicalSymmetry.h"
#include "mesh/GeomStack.h"
#include "services/progress/ProgressNotifier.h"
#include "spatial/FaceRingWalker.h"
#include "spatial/HalfEdgeTopology.h"
#include "spatial/SymmetryPolygonList.h"
#include "spatial/SymmetryVertexClasses.h"
#include "spatial/VertexNeighbourTable.h"

#include "tests/support/SymmetryTestMeshes.h"

#include <QCoreApplication>
#include <QSet>

#include <cerrno>
#include <thread>

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// Older glibc headers give the field no name of its own.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

#include <gtest/gtest.h>

using namespace TopologicalSymmetry;
using Pairs = QVector<QVector<int>>;

namespace {

Pairs detect(const QVector<QVector<int>>& polygons, int startVertex = 1, bool* found = nullptr)
{
    Pairs pairs{{42}}; // must be replaced
    const bool ok = detectTopologicalSymmetryInPolygons(polygons, startVertex, pairs) == SearchOutcome::Found;
    if (found)
        *found = ok;
    return pairs;
}

struct ProgressLog
{
    ProgressLog()
    {
        ProgressNotifier* n = ProgressNotifier::instance();
        connections << QObject::connect(n, &ProgressNotifier::rangeChanged, [this](QString t, int lo, int hi) {
            entries << QString("range %1 %2 %3").arg(t).arg(lo).arg(hi);
        });
        connections << QObject::connect(n, &ProgressNotifier::valueChanged,
                                        [this](QString t, int v) { entries << QString("value %1 %2").arg(t).arg(v); });
        connections << QObject::connect(n, &ProgressNotifier::finished, [this] { entries << QString("finished"); });
    }
    ~ProgressLog()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
    QStringList take()
    {
        QCoreApplication::processEvents();
        QStringList out = entries;
        entries.clear();
        return out;
    }
    QStringList entries;
    QList<QMetaObject::Connection> connections;
};

// Checks that the pairs hold every vertex of the mesh once in list 0 and pair
// each with the mirror it was built with.
void expectMirrorPartners(const Pairs& pairs, const SymmetryTestMeshes::PolygonArrays& mesh)
{
    ASSERT_EQ(pairs.size(), 2);
    ASSERT_EQ(pairs[0].size(), mesh.vertices.size());
    ASSERT_EQ(pairs[1].size(), mesh.vertices.size());
    QVector<int> seen(mesh.vertices.size(), 0);
    int onPlane = 0;
    for (int k = 0; k < pairs[0].size(); ++k) {
        const int v = pairs[0][k] - 1;
        const int w = pairs[1][k] - 1;
        ASSERT_GE(v, 0);
        ASSERT_LT(v, mesh.vertices.size());
        ++seen[v];
        EXPECT_EQ(w, mesh.mirrorOf[v]) << "vertex " << v;
        onPlane += v == w;
    }
    EXPECT_EQ(seen.count(1), mesh.vertices.size());
    int planeVertices = 0;
    for (int i = 0; i < mesh.mirrorOf.size(); ++i)
        planeVertices += mesh.mirrorOf[i] == i;
    EXPECT_GT(planeVertices, 0);
    EXPECT_EQ(onPlane, planeVertices);
}

// Processor time the calling thread has used, in milliseconds: it counts only
// the thread's own turns on a processor, however few a busy machine gives it.
double threadProcessorMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Stops a thread once it has used a chosen processor time, wherever it is in
// its work, until another thread lets it go on: a timer on the thread's own
// processor clock sends it a signal, and the handler says so through one pipe
// and reads the answer from another (both calls are safe in a handler). How
// the machine paces the two threads changes neither where the thread stops
// nor what the other one does meanwhile. One at a time in a process.
class ProcessorTimeHold
{
public:
    ProcessorTimeHold()
    {
        const bool pipesOpen = pipe(m_toWaiter) == 0 && pipe(m_toHeld) == 0;
        EXPECT_TRUE(pipesOpen);
        s_toWaiter = m_toWaiter[1];
        s_fromWaiter = m_toHeld[0];
        struct sigaction action = {};
        action.sa_handler = &ProcessorTimeHold::hold;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &m_previous);
    }
    ~ProcessorTimeHold()
    {
        sigaction(SIGUSR1, &m_previous, nullptr);
        for (const int end : {m_toWaiter[0], m_toWaiter[1], m_toHeld[0], m_toHeld[1]})
            close(end);
    }
    ProcessorTimeHold(const ProcessorTimeHold&) = delete;
    ProcessorTimeHold& operator=(const ProcessorTimeHold&) = delete;

    // On the thread to stop: stops it once it has used `milliseconds` more.
    void armOnThisThread(double milliseconds)
    {
        sigevent event = {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGUSR1;
        event.sigev_notify_thread_id = pid_t(syscall(SYS_gettid));
        ASSERT_EQ(timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &m_timer), 0);
        itimerspec after = {};
        const long long nanoseconds = (long long)(milliseconds * 1e6);
        after.it_value.tv_sec = time_t(nanoseconds / 1000000000);
        after.it_value.tv_nsec = long(nanoseconds % 1000000000);
        ASSERT_EQ(timer_settime(m_timer, 0, &after, nullptr), 0);
        m_armed = true;
    }
    // On the same thread, its work done: the timer goes, and a waiter learns
    // that the thread ended without being stopped.
    void endOnThisThread()
    {
        if (m_armed)
            timer_delete(m_timer);
        m_armed = false;
        const char ended = 'E';
        EXPECT_EQ(write(m_toWaiter[1], &ended, 1), 1);
    }
    // On another thread: true once the thread is stopped, false when it
    // ended first.
    bool waitUntilHeld()
    {
        char said = 0;
        return readOne(m_toWaiter[0], said) && said == 'H';
    }
    void letGo()
    {
        const char go = 'G';
        EXPECT_EQ(write(m_toHeld[1], &go, 1), 1);
    }

private:
    static bool readOne(int from, char& said)
    {
        ssize_t got = 0;
        do
            got = read(from, &said, 1);
        while (got < 0 && errno == EINTR);
        return got == 1;
    }
    static void hold(int)
    {
        const int savedErrno = errno;
        char said = 'H';
        if (write(s_toWaiter, &said, 1) == 1)
            readOne(s_fromWaiter, said);
        errno = savedErrno;
    }

    static inline volatile sig_atomic_t s_toWaiter = -1;
    static inline volatile sig_atomic_t s_fromWaiter = -1;
    int m_toWaiter[2] = {-1, -1};
    int m_toHeld[2] = {-1, -1};
    struct sigaction m_previous = {};
    timer_t m_timer = {};
    bool m_armed = false;
};

} // namespace

TEST(TopologicalSymmetry, WorkedExamples)
{
    struct Case
    {
        const char* name;
        QVector<QVector<int>> polygons;
        Pairs expected;
    };
    const Case cases[] = {
        {"split quad", {{1, 2, 3}, {1, 3, 4}}, {{2, 3, 1, 4}, {4, 3, 1, 2}}},
        {"3 x 2 grid",
         SymmetryTestMeshes::quadGrid(3, 2),
         {{2, 3, 7, 6, 4, 8, 11, 10, 5, 1, 12, 9}, {3, 2, 6, 7, 1, 5, 10, 11, 8, 4, 9, 12}}},
        {"fan of four", {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}}, {{2, 3, 1, 4, 5}, {3, 2, 1, 5, 4}}},
        {"no symmetry", {{1, 2, 3, 4}, {2, 5, 3}, {3, 5, 6}, {5, 7, 6}}, {}},
        {"no polygons", {}, {}},
        {"vertex 1 unused", {{2, 3, 4}, {2, 4, 5}}, {}},
    };
    for (const Case& c : cases) {
        bool found = false;
        EXPECT_EQ(detect(c.polygons, 1, &found), c.expected) << c.name;
        EXPECT_EQ(found, !c.expected.isEmpty()) << c.name;
    }
}

TEST(TopologicalSymmetry, UnlimitedSearchOnTheGridSwapsTheOuterRowsWithItsProgress)
{
    const QVector<QVector<int>> polygons = SymmetryTestMeshes::quadGrid(3, 2);
    const VertexNeighbourTable table(polygons);
    const HalfEdgeTopology topology(polygons, true);
    const HalfEdgeTopology mirror(polygons, false);
    ProgressLog log;
    log.take();
    Pairs pairs;
    ASSERT_EQ(searchSymmetryFromRoot(1, table, topology, mirror, pairs, 0), SearchOutcome::Found);
    ASSERT_EQ(pairs.size(), 2);
    for (int k = 0; k < pairs[0].size(); ++k) {
        const int r = (pairs[0][k] - 1) / 4;
        const int c = (pairs[0][k] - 1) % 4;
        EXPECT_EQ(pairs[1][k], (2 - r) * 4 + c + 1);
    }
    const QString text = "Detecting symmetry...";
    EXPECT_EQ(log.take(), (QStringList{"range " + text + " 0 100", "value " + text + " 0", "value " + text + " 21",
                                       "value " + text + " 33", "value " + text + " 42", "value " + text + " 49",
                                       "value " + text + " 100", "finished"}));
}

TEST(TopologicalSymmetry, SearchWithoutCandidatesStillReportsItsEnd)
{
    const QVector<QVector<int>> polygons{{1, 2, 3}, {}};
    const VertexNeighbourTable table(polygons);
    const HalfEdgeTopology topology(polygons, true);
    const HalfEdgeTopology mirror(polygons, false);
    ProgressLog log;
    log.take();
    Pairs pairs{{1}, {1}};
    EXPECT_EQ(searchSymmetryFromRoot(9, table, topology, mirror, pairs, 0), SearchOutcome::NotFound);
    EXPECT_TRUE(pairs.isEmpty());
    EXPECT_EQ(log.take(), (QStringList{"range Detecting symmetry... 0 100", "finished"}));
}

TEST(TopologicalSymmetry, TwoPiecesGivePairsOfTheStartPieceOnly)
{
    // Two split quads side by side but sharing nothing.
    bool found = false;
    const Pairs pairs = detect({{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}}, 6, &found);
    ASSERT_TRUE(found);
    QVector<int> sorted = pairs[0];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (QVector<int>{5, 6, 7, 8}));
}

TEST(TopologicalSymmetry, ShuffledBentMirroredHalfMeshesPairEveryVertexWithItsMirror)
{
    // Different cell patterns, numberings, polygon orders and first corners;
    // positions play no part, so the bend changes nothing.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SymmetryTestMeshes::PolygonArrays mesh = SymmetryTestMeshes::shuffled(
            SymmetryTestMeshes::mirroredHalfMesh(4 + seed % 4, 3 + seed % 3, seed), 100 + seed);
        SymmetryTestMeshes::bend(mesh);
        Pairs pairs;
        ASSERT_EQ(detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, 1, pairs),
                  SearchOutcome::Found)
            << seed;
        SCOPED_TRACE(seed);
        expectMirrorPartners(pairs, mesh);
        // Every start vertex leads to the same partners.
        for (int start : {2, int(mesh.vertices.size())}) {
            ASSERT_EQ(detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, start, pairs),
                      SearchOutcome::Found);
            expectMirrorPartners(pairs, mesh);
        }
    }
}

TEST(TopologicalSymmetry, RandomMeshWithoutSymmetryAnswersFalseAndEmpty)
{
    const auto mesh = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::randomDiagonalGrid(14, 11, 5), 6);
    Pairs pairs{{3}, {4}};
    EXPECT_EQ(detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, 1, pairs),
              SearchOutcome::NotFound);
    EXPECT_TRUE(pairs.isEmpty());
}

TEST(TopologicalSymmetry, DamagedArraysAndBadStartVerticesAreRefused)
{
    struct Case
    {
        const char* name;
        QVector<int> starts;
        QVector<int> indices;
        int startVertex;
    };
    const Case cases[] = {
        {"offset past the corners", {0, 3, 7}, {0, 1, 2, 0, 2, 3}, 1},
        {"decreasing offsets", {0, 4, 3}, {0, 1, 2, 0, 2, 3}, 1},
        {"negative vertex index", {0, 3, 6}, {0, 1, 2, 0, -2, 3}, 1},
        {"start vertex 0", {0, 3, 6}, {0, 1, 2, 0, 2, 3}, 0},
        {"negative start vertex", {0, 3, 6}, {0, 1, 2, 0, 2, 3}, -4},
        {"start vertex past the mesh", {0, 3, 6}, {0, 1, 2, 0, 2, 3}, 5},
        {"no offsets", {}, {}, 1},
    };
    for (const Case& c : cases) {
        Pairs pairs{{1}, {1}};
        EXPECT_EQ(detectTopologicalSymmetry(c.starts, c.indices, c.startVertex, pairs), SearchOutcome::NotFound)
            << c.name;
        EXPECT_TRUE(pairs.isEmpty()) << c.name;
    }
    // The same arrays undamaged are the split quad.
    Pairs pairs;
    EXPECT_EQ(detectTopologicalSymmetry({0, 3, 6}, {0, 1, 2, 0, 2, 3}, 1, pairs), SearchOutcome::Found);
    EXPECT_EQ(detectTopologicalSymmetryInPolygons({{1, 2, 3}, {1, 0, 4}}, 1, pairs), SearchOutcome::NotFound);
}

TEST(TopologicalSymmetry, MeshEntryMatchesTheArrayEntry)
{
    GeometryStack2::GeomStack mesh;
    mesh.polygonStarts = {0, 3, 6, 9, 12};
    mesh.polygonVertexIndices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    Pairs pairs;
    ASSERT_TRUE(detectTopologicalSymmetryInMesh(mesh, 1, pairs));
    EXPECT_EQ(pairs, (Pairs{{2, 3, 1, 4, 5}, {3, 2, 1, 5, 4}}));
}

TEST(TopologicalSymmetry, WalkInLockstepRefusesPathsTooShort)
{
    const QVector<QVector<int>> polygons{{1, 2, 3}, {1, 3, 4}};
    const VertexNeighbourTable table(polygons);
    const HalfEdgeTopology topology(polygons, true);
    const HalfEdgeTopology mirror(polygons, false);
    QVector<int> a{9};
    QVector<int> b{9};
    FaceRingWalker first(&topology);
    FaceRingWalker second(&mirror);
    EXPECT_EQ(walkInLockstep({2}, table, first, second, a, b), SearchOutcome::NotFound);
    EXPECT_TRUE(a.isEmpty() && b.isEmpty());
    // The third worked candidate of the split quad matches, the first does not.
    EXPECT_EQ(walkInLockstep({2, 3, 3, 4}, table, first, second, a, b), SearchOutcome::Found);
    EXPECT_EQ(a, (QVector<int>{2, 3, 1, 4}));
    EXPECT_EQ(walkInLockstep({2, 3, 2, 3}, table, first, second, a, b), SearchOutcome::NotFound);
}

TEST(VertexNearestToBoxCentre, FirstOfTheNearestWins)
{
    EXPECT_EQ(vertexNearestToBoxCentre(QVector<QVector3D>{}), 1);
    // Box (0,0,0)-(4,2,0), centre (2,1,0): positions 2 and 4 are equally near.
    EXPECT_EQ(vertexNearestToBoxCentre(
                  {QVector3D(0, 0, 0), QVector3D(2, 1.5f, 0), QVector3D(4, 2, 0), QVector3D(2, 0.5f, 0)}),
              2);
    GeometryStack2::GeomStack mesh;
    mesh.vertices = {QVector3D(0, 0, 0), QVector3D(10, 0, 0), QVector3D(4, 0, 0)};
    EXPECT_EQ(vertexNearestToBoxCentre(mesh), 3);
}

// Cancelled after the n-th candidate partner tried (in either phase) on a mesh
// without symmetry, which would otherwise try every candidate of both phases: no
// further candidate, walk or phase starts, and the search answers Cancelled and empty.
TEST(TopologicalSymmetry, ACancelAfterACandidateEndsTheSearchBeforeTheNext)
{
    const auto mesh = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::randomDiagonalGrid(14, 11, 5), 6);
    int total = 0;
    SearchControl counting;
    counting.candidateTried = [&total] { ++total; };
    Pairs pairs;
    ASSERT_EQ(detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, 1, pairs, counting),
              SearchOutcome::NotFound);
    ASSERT_GT(total, 20);

    for (const int cancelAt : {1, total / 2, total - 1}) {
        SCOPED_TRACE(cancelAt);
        int tried = 0;
        SearchControl control;
        control.candidateTried = [&tried, &control, cancelAt] {
            if (++tried == cancelAt)
                control.cancel.cancel();
        };
        Pairs cancelled{{3}, {4}};
        EXPECT_EQ(detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, 1, cancelled, control),
                  SearchOutcome::Cancelled);
        EXPECT_EQ(tried, cancelAt);
        EXPECT_TRUE(cancelled.isEmpty());
    }
}

// A symmetry found by the candidate after which the search was cancelled is not
// handed out: a cancelled search answers nothing about the mesh.
TEST(TopologicalSymmetry, ASearchCancelledAtItsSuccessHandsOutNoPairs)
{
    const auto mesh = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(5, 4, 7), 3);
    Pairs pairs;
    ASSERT_EQ(detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, 1, pairs), SearchOutcome::Found);
    SearchControl control;
    control.candidateTried = [&control] { control.cancel.cancel(); };
    EXPECT_EQ(detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, 1, pairs, control),
              SearchOutcome::Cancelled);
    EXPECT_TRUE(pairs.isEmpty());
}

// A search asked to stop before it starts builds none of its tables: every
// stage that passes over the whole mesh answers a cancel set before it with
// its cancelled (or weakest valid) result, and the search answers Cancelled
// without trying a candidate or reporting progress.
TEST(TopologicalSymmetry, EveryStageAnswersACancelSetBeforeIt)
{
    const QVector<QVector<int>> polygons = SymmetryTestMeshes::quadGrid(90, 80);
    Velm::CancelToken cancelled;
    cancelled.cancel();

    const VertexNeighbourTable table(polygons);
    const VertexNeighbourTable cancelledTable(polygons, cancelled);
    EXPECT_FALSE(table.cancelled());
    EXPECT_TRUE(cancelledTable.cancelled());
    EXPECT_EQ(cancelledTable.rowCount(), 1);
    EXPECT_EQ(cancelledTable.neighbourCount(1), 0);
    for (const bool keepOrientation : {true, false}) {
        const HalfEdgeTopology topology(polygons, keepOrientation, cancelled);
        EXPECT_TRUE(topology.cancelled());
        EXPECT_EQ(topology.faceCount(), 0);
        EXPECT_FALSE(topology.hasHalfEdge(1, 2) || topology.hasHalfEdge(2, 1));
    }
    const HalfEdgeTopology topology(polygons, true);
    EXPECT_FALSE(topology.cancelled());
    FaceRingWalker walker(&topology);
    EXPECT_TRUE(walker.cacheWalksFrom(2));
    EXPECT_TRUE(walker.isCached(2, 3));
    EXPECT_FALSE(walker.cacheWalksFrom(2, cancelled));
    EXPECT_FALSE(walker.isCached(2, 3));
    ASSERT_TRUE(verticesHaveJoinedFaces(topology, table.rowCount()));
    EXPECT_FALSE(verticesHaveJoinedFaces(topology, table.rowCount(), cancelled));
    // The grid's corners, edges and inner vertices differ by degree alone; a
    // cancelled refinement leaves them all in one class.
    const QVector<int> classes = refineVertexClasses(table);
    EXPECT_GT(QSet<int>(classes.begin(), classes.end()).size(), 3);
    const QVector<int> cancelledClasses = refineVertexClasses(table, cancelled);
    EXPECT_EQ(QSet<int>(cancelledClasses.begin(), cancelledClasses.end()).size(), 1);

    SearchControl control;
    control.cancel = cancelled;
    int tried = 0;
    control.candidateTried = [&tried] { ++tried; };
    ProgressLog log;
    log.take();
    Pairs pairs{{1}, {1}};
    EXPECT_EQ(detectTopologicalSymmetryInPolygons(polygons, 45 * 91 + 46, pairs, true, control),
              SearchOutcome::Cancelled);
    EXPECT_TRUE(pairs.isEmpty());
    EXPECT_EQ(tried, 0);
    EXPECT_EQ(log.take(), QStringList());
    SymmetryTestMeshes::PolygonArrays arrays = SymmetryTestMeshes::mirroredHalfMesh(6, 5, 3);
    QVector<QVector<int>> converted;
    EXPECT_FALSE(oneBasedPolygons(arrays.polygonStarts, arrays.polygonVertexIndices, cancelled, converted));
    EXPECT_EQ(detectTopologicalSymmetry(arrays.polygonStarts, arrays.polygonVertexIndices, 1, pairs, control),
              SearchOutcome::Cancelled);
    EXPECT_TRUE(pairs.isEmpty());
}

// Cancelled from another thread while it builds its tables on a large grid:
// the search answers Cancelled without pairs, and it returns before it could
// have built them (having used less than half the processor time the two
// topologies alone take to build on that grid), so the cancel stopped it
// inside its first stages rather than at the first candidate after them. The
// search is stopped at an eighth of that time, inside its first stages, while
// the cancel is set; both times are the threads' own processor times.
TEST(TopologicalSymmetry, ACancelFromAnotherThreadStopsTheSearchInsideItsTables)
{
    const QVector<QVector<int>> polygons = SymmetryTestMeshes::quadGrid(500, 500);
    const double beforeTopologies = threadProcessorMilliseconds();
    {
        const HalfEdgeTopology topology(polygons, true);
        const HalfEdgeTopology mirror(polygons, false);
        ASSERT_GT(topology.faceCount() + mirror.faceCount(), 0);
    }
    const double topologiesAlone = threadProcessorMilliseconds() - beforeTopologies;

    SearchControl control;
    Pairs pairs{{1}, {1}};
    SearchOutcome outcome = SearchOutcome::Found;
    double searchTook = -1;
    ProcessorTimeHold hold;
    std::thread search([&] {
        const double before = threadProcessorMilliseconds();
        hold.armOnThisThread(topologiesAlone / 8);
        outcome = detectTopologicalSymmetryInPolygons(polygons, 250 * 501 + 251, pairs, true, control);
        searchTook = threadProcessorMilliseconds() - before;
        hold.endOnThisThread();
    });
    const bool heldInside = hold.waitUntilHeld();
    control.cancel.cancel();
    hold.letGo();
    search.join();
    ASSERT_TRUE(heldInside) << "the search ended after " << searchTook << " ms before it was stopped";
    EXPECT_EQ(outcome, SearchOutcome::Cancelled);
    EXPECT_TRUE(pairs.isEmpty());
    EXPECT_LT(searchTook, topologiesAlone / 2) << "the topologies alone took " << topologiesAlone << " ms";
}
