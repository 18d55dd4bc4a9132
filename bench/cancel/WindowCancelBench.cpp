// From a click on Cancel to the window hidden, while work takes every processor: the
// program's own run of the window (the start-up steps and runApplicationWindow, as main
// calls them) on a sample set-up, in this process, with one kind of work started as a
// user starts it, and a real click on Cancel through the X server's test extension from
// a thread of the benchmark's own, `--at` seconds into the work; the pointer rests on the
// button from the work's start. That thread then waits for the X server to report the
// window unmapped. Prints the time from the click to the window hidden, to the return of
// the run, and to the end of the work, where main would return: Qt's pool threads ended
// and, for the lattice, whose runs the window does not know, its run stopped by a cancel
// at the return.
//
//   taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x1024x24" bench_cancel_window --kind KIND [--at 2]
//                                                                  [--target cancel|close]
//
// KIND: projection, wrap, lattice, symmetry or two-components.
//
// projection: texture mode, a 4096 x 4096 output, Project clicked on the page.
// wrap:       the sample's base at --base-divisions quads per cube edge (by default 100:
//             60,002 vertices) onto its scan at 41, Start Wrapping clicked on the wrapping
//             page.
// lattice:    the lattice benchmark's scene (200k points off a 20k-vertex part, 4
//             neighbours) run over and over through the lattice page's thread start
//             beside the window, which waits on its first page meanwhile.
// symmetry:   the base's posable symmetry (">P<") switched on on the points page, which
//             searches the topological symmetry of the sample's base (by default at 128:
//             98,306 vertices, the largest searched without a question first; about 1.5 s
//             on two free processors).
// two-components: a base of two UV spheres, a small one of 554 vertices (24 segments,
//             24 rings) first and a large one of 288,802 (760 x 381, --other-segments and
//             --other-rings) beside it, onto an ellipsoid of 20,018 vertices, written as
//             OBJ files and made a sample by orlim-make-sample; Component 1 (the small
//             sphere) kept on the Select Component page, three point pairs placed on it
//             and the scan, Start Wrapping clicked on the wrapping page.
//
// --target: the button clicked, Cancel in the bottom bar (by default) or the title
// bar's close button (x), which ends the run as Cancel does.
//
// The last line also gives the click's moment in seconds since the epoch (the system
// clock, as bash's EPOCHREALTIME), so that a caller who waits for the process can time
// the process's end.
// scripts/measure-window-cancel.sh runs it for several kinds and moments, before and after.
#include "bench/cancel/XWindowWatch.h"
#include "bench/lattice/LatticeScene.h"
#include "exchange/HostStartup.h"
#include "exchange/PluginSharedDataZBrush.h"
#include "kit/KitResources.h"
#include "kit/PluginButton.h"
#include "kit/PluginSettings.h"
#include "kit/PluginStatusBar.h"
#include "kit/WindowHeaderButtons.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/ObjWriter.h"
#include "modules/lattice/LatticeWorker.h"
#include "modules/lattice/LatticeWorkerThread.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceController.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureWidget.h"
#include "modules/texture/TextureTransferSettings.h"
#include "modules/wrapping/PluginWrappingController.h"
#include "services/uiscale/UiScale.h"
#include "shell/ApplicationRun.h"
#include "shell/ControllerMain.h"
#include "shell/ControllerTexture.h"
#include "shell/ControllerZuve.h"
#include "shell/HPluginPointSelection.h"
#include "shell/HPluginTexture.h"
#include "shell/HPluginWrapping.h"
#include "shell/WindowMain.h"
#include "tests/support/XServerUser.h"
#if __has_include("services/threads/WorkPriority.h")
#include "services/threads/WorkPriority.h"
#define ORLIM_BENCH_LOWERS_LIBRARY_THREADS 1
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVector3D>
#include <QVector>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

QAbstractButton* visibleButton(const QWidget& window, const QString& text)
{
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// Settles the loop: it has had nothing longer than 10 ms to do for half a second (at
// most a minute), as a user sees a page drawn before a click on it.
void settle()
{
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer settling;
    settling.start();
    while (quiet.elapsed() < 500 && settling.elapsed() < 60000) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (pass.elapsed() > 10)
            quiet.restart();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Polygons as the OBJ writer takes them.
struct PolygonMesh
{
    QVector<QVector3D> vertices;
    QVector<int> corners;
    QVector<int> starts;
    QVector<int> sizes;

    void addPolygon(std::initializer_list<int> polygon)
    {
        starts << corners.size();
        sizes << int(polygon.size());
        for (int v : polygon)
            corners << v;
    }
};

// A closed UV sphere (an ellipsoid for unequal radii) around centre: a pole at each
// end of z and rings - 1 rings of segments vertices between them, quads between the
// rings and triangles at the poles, turning counter-clockwise seen from outside.
void appendUvSphere(PolygonMesh& mesh, int segments, int rings, const QVector3D& centre, const QVector3D& radii)
{
    const int north = mesh.vertices.size();
    mesh.vertices << centre + QVector3D(0, 0, radii.z());
    for (int r = 1; r < rings; ++r) {
        const double theta = M_PI * r / rings;
        for (int i = 0; i < segments; ++i) {
            const double phi = 2 * M_PI * i / segments;
            mesh.vertices << centre
                                 + radii
                                       * QVector3D(float(std::sin(theta) * std::cos(phi)),
                                                   float(std::sin(theta) * std::sin(phi)), float(std::cos(theta)));
        }
    }
    const int south = mesh.vertices.size();
    mesh.vertices << centre - QVector3D(0, 0, radii.z());
    const auto at = [&](int ring, int i) { return north + 1 + (ring - 1) * segments + i % segments; };
    for (int i = 0; i < segments; ++i)
        mesh.addPolygon({north, at(1, i), at(1, i + 1)});
    for (int r = 1; r + 1 < rings; ++r)
        for (int i = 0; i < segments; ++i)
            mesh.addPolygon({at(r, i), at(r + 1, i), at(r + 1, i + 1), at(r, i + 1)});
    for (int i = 0; i < segments; ++i)
        mesh.addPolygon({at(rings - 1, i), south, at(rings - 1, i + 1)});
}

bool writeObj(const QString& path, const PolygonMesh& mesh)
{
    QString error;
    return writeObjFile(path, mesh.vertices, {}, {}, mesh.corners, {}, mesh.starts, mesh.sizes, {}, {}, {}, {},
                        QString(), false, false, error);
}

// A point on the triangle of the mesh, among those on vertices below vertexLimit, whose
// centre lies nearest the given position.
Velm::VPointOnTriangle pointNear(const GeometryStack2::GeomStackTriangulated& mesh, const QVector3D& position,
                                 int vertexLimit)
{
    const QVector<int>& corners = mesh.triangleVertexIndices;
    int best = -1;
    float bestDistance = 0.0f;
    for (int t = 0; t + 2 < corners.size(); t += 3) {
        if (corners[t] >= vertexLimit || corners[t + 1] >= vertexLimit || corners[t + 2] >= vertexLimit)
            continue;
        const QVector3D centre =
            (mesh.vertices[corners[t]] + mesh.vertices[corners[t + 1]] + mesh.vertices[corners[t + 2]]) / 3.0f;
        const float distance = (centre - position).lengthSquared();
        if (best < 0 || distance < bestDistance) {
            best = t / 3;
            bestDistance = distance;
        }
    }
    return Velm::VPointOnTriangle(best, 1.0f / 3.0f, 1.0f / 3.0f);
}

// The user: told where Cancel lies and which window to watch once the work runs, it
// waits the given time, clicks, and watches the window until it is hidden.
class User
{
public:
    explicit User(double seconds) : m_seconds(seconds)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~User()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // On the GUI thread, once the work has started.
    void workStarted(const QPoint& cancel, unsigned long window)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
        m_cancel = cancel;
        m_window = window;
        m_startedAt = Clock::now();
        m_changed.notify_all();
    }
    // On the GUI thread, when the work has ended by itself: answers whether that came
    // before the click, which is then not made (the run has nothing left to cancel).
    bool workEnded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_clicking)
            return false;
        m_quit = true;
        m_changed.notify_all();
        return true;
    }
    bool clicked() const { return m_clicked.load(); }
    // Once the click is made, waits until the window has been seen hidden (or the
    // watch has given up).
    void waitUntilWatched()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_watched || !m_clicking; });
    }
    Clock::time_point clickedAt() const { return m_clickedAt; }
    // After the run: when the window was seen hidden (the click's moment when it was not).
    Clock::time_point hiddenAt() const { return m_hiddenAt; }
    bool hidden() const { return m_hidden.load(); }

private:
    void run()
    {
        kittest::XServerUser hand;
        cancelbench::XWindowWatch x;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started || m_quit; });
        if (m_quit || !x.isValid() || !hand.isValid())
            return;
        // The pointer rests on Cancel from the work's start, as a user's hand comes to the
        // button before it clicks: the button's hover look is drawn then, not at the click.
        hand.moveTo(m_cancel);
        x.watch(m_window);
        const Clock::time_point moment =
            m_startedAt + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_seconds));
        if (m_changed.wait_until(lock, moment, [this] { return m_quit; }))
            return;
        m_clicking = true;
        const unsigned long window = m_window;
        lock.unlock();
        m_clickedAt = Clock::now();
        hand.clickInPlace();
        m_clicked = true;
        // The window goes at the server's unmap, which the watch is told of.
        m_hidden = x.waitUntilHidden(window, 60000);
        m_hiddenAt = Clock::now();
        {
            std::lock_guard<std::mutex> watched(m_mutex);
            m_watched = true;
        }
        m_changed.notify_all();
        // Said at once: a run whose work outlives the shutdown bound ends the process.
        std::printf("hidden %s%.1f ms after the click\n", m_hidden ? "" : "not within ",
                    millisecondsBetween(m_clickedAt, m_hiddenAt));
        std::fflush(stdout);
    }

    const double m_seconds;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_quit = false;
    bool m_clicking = false;
    bool m_watched = false;
    QPoint m_cancel;
    unsigned long m_window = 0;
    Clock::time_point m_startedAt;
    Clock::time_point m_clickedAt;
    Clock::time_point m_hiddenAt;
    std::atomic<bool> m_clicked{false};
    std::atomic<bool> m_hidden{false};
    std::thread m_thread;
};

// The lattice benchmark's run, started again whenever one ends, until stopped.
class LatticeRuns : public QObject
{
public:
    void start()
    {
        const latticebench::Scene& scene = latticebench::scene();
        auto* worker = new VelmPlugin::LatticeWorker(scene.points, scene.original, scene.deformed, 4);
        m_cancel = worker->cancelToken();
        ++m_running;
        VelmPlugin::LatticeThreadHandlers handlers;
        handlers.done = [this] {
            --m_running;
            ++m_runs;
            if (!m_stopping)
                start();
        };
        VelmPlugin::startLatticeWorkerThread(worker, this, handlers);
    }
    void stop()
    {
        m_stopping = true;
        m_cancel.cancel();
        while (m_running > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    int runs() const { return m_runs; }

private:
    Velm::CancelToken m_cancel;
    bool m_stopping = false;
    int m_running = 0;
    int m_runs = 0;
};

} // namespace

int main(int argc, char** argv)
{
#ifdef ORLIM_BENCH_LOWERS_LIBRARY_THREADS
    Velm::lowerThreadsStartedBeforeMain();
#endif
    // A home of its own: the settings the run reads and writes go nowhere else.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelorin"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlim"));
    QCommandLineParser parser;
    parser.addOption(
        QCommandLineOption("kind", "projection, wrap, lattice, symmetry or two-components.", "kind", "projection"));
    parser.addOption(QCommandLineOption("target", "The button clicked: cancel or close.", "target", "cancel"));
    parser.addOption(QCommandLineOption("other-segments", "Segments of the large second component.", "n", "760"));
    parser.addOption(QCommandLineOption("other-rings", "Rings of the large second component.", "n", "381"));
    parser.addOption(QCommandLineOption("at", "Seconds into the work to click Cancel.", "seconds", "2"));
    parser.addOption(
        QCommandLineOption("base-divisions", "Quads per cube edge of the wrap's and the symmetry's base.", "n"));
    parser.process(app);
    const QString kind = parser.value("kind");
    const QString target = parser.value("target");
    const bool twoComponents = kind == "two-components";
    const double at = parser.value("at").toDouble();
    const QString baseDivisions = parser.isSet("base-divisions") ? parser.value("base-divisions")
                                  : kind == "symmetry"           ? QStringLiteral("128")
                                                                 : QStringLiteral("100");
    if (kind != "projection" && kind != "wrap" && kind != "lattice" && kind != "symmetry" && !twoComponents) {
        std::fprintf(stderr, "unknown kind %s\n", qPrintable(kind));
        return 2;
    }
    if (target != "cancel" && target != "close") {
        std::fprintf(stderr, "unknown target %s\n", qPrintable(target));
        return 2;
    }
    const bool textureMode = kind == "projection";
    overrideDpiScaleFactor(1.0);
    VelmPlugin::guardNativeSettings();
    VelmPlugin::initKitResources();

    const QString root = home.filePath("sample");
    QStringList sample = {"--out", root};
    if (kind == "projection")
        sample << "--base-divisions"
               << "8"
               << "--scan-divisions"
               << "20"
               << "--textures";
    else if (kind == "wrap" || kind == "symmetry")
        sample << "--base-divisions" << baseDivisions << "--scan-divisions"
               << "41";
    int firstComponentVertices = 0;
    if (twoComponents) {
        PolygonMesh base;
        appendUvSphere(base, 24, 24, QVector3D(), QVector3D(1, 1, 1));
        firstComponentVertices = base.vertices.size();
        appendUvSphere(base, parser.value("other-segments").toInt(), parser.value("other-rings").toInt(),
                       QVector3D(3, 0, 0), QVector3D(1, 1, 1));
        PolygonMesh scan;
        appendUvSphere(scan, 144, 140, QVector3D(), QVector3D(1.15f, 0.9f, 1.0f));
        const QString basePath = home.filePath("base.obj");
        const QString scanPath = home.filePath("scan.obj");
        if (!writeObj(basePath, base) || !writeObj(scanPath, scan)) {
            std::fprintf(stderr, "the meshes could not be written\n");
            return 1;
        }
        sample << "--base-obj" << basePath << "--scan-obj" << scanPath;
    }
    if (QProcess::execute(ORLIM_MAKE_SAMPLE_TOOL, sample) != 0) {
        std::fprintf(stderr, "the sample could not be made\n");
        return 1;
    }
    if (textureMode) {
        QSettings native;
        VelmPlugin::writeStartKeys(native, root + "/exchange");
        VelmPlugin::TextureTransferSettings settings;
        settings.width = settings.height = 4096;
        VelmPlugin::writeTextureTransferSettings(*VelmPlugin::openInstallationSettings(), settings);
    }

    HostSession session;
    session.applicationFolder = root + "/app";
    for (const StartupStep& step : startupSteps(textureMode)) {
        const StartupCheck check = step.run(session);
        if (!check.ok && check.fatal) {
            std::fprintf(stderr, "start-up: %s %s\n", qPrintable(check.text), qPrintable(check.detail));
            return 1;
        }
    }

    // Three pairs on the small sphere and the scan, where a user would place them.
    QVector<Velm::VPointOnTriangle> basePoints;
    QVector<Velm::VPointOnTriangle> scanPoints;
    if (twoComponents) {
        const GeometryStack2::GeomStackTriangulated& base = *session.data->geometry(0);
        const GeometryStack2::GeomStackTriangulated& scan = *session.data->geometry(1);
        for (const QVector3D& d : {QVector3D(1, 0, 0), QVector3D(0, 1, 0), QVector3D(0, 0, -1)}) {
            basePoints << pointNear(base, d, firstComponentVertices);
            scanPoints << pointNear(scan, d, scan.vertices.size());
        }
    }

    User user(at);
    LatticeRuns lattice;
    QTimer watch;
    VelmPlugin::ApplicationRunSetup setup;
    setup.textureMode = textureMode;
    setup.context = QOpenGLContext::globalShareContext();
    setup.styleSheet = VelmPlugin::applicationStyleSheet();
    setup.shown = [&](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain& controller) {
        // Laid out and drawn before the work starts, as a user sees the page before a
        // click: the first drawing of a large mesh takes seconds on a busy machine with
        // a software renderer.
        settle();
        QAbstractButton* cancel = nullptr;
        if (target == "close") {
            auto* header = window.findChild<VelmPlugin::WindowHeaderButtons*>();
            cancel = header && header->closeButton()->isVisible() ? header->closeButton() : nullptr;
        } else {
            cancel = visibleButton(window, "Cancel");
        }
        if (!cancel) {
            std::fprintf(stderr, "no %s button\n", qPrintable(target));
            std::exit(1);
        }
        const QPoint cancelAt = cancel->mapToGlobal(cancel->rect().center());
        const unsigned long windowId = window.winId();
        if (kind == "projection") {
            VelmPlugin::PluginStatusBar* status = window.statusLine();
            QObject::connect(&watch, &QTimer::timeout, [&user, status, cancelAt, windowId] {
                if (status->text().startsWith("Texture projection"))
                    user.workStarted(cancelAt, windowId);
            });
            watch.start(5);
            auto* page = static_cast<VelmPlugin::ControllerTexture*>(controller.modeController())->texturePage();
            // A projection done before the moment of the click leaves nothing to cancel.
            QObject::connect(page->controller(), &VelmPlugin::PluginTextureController::projectFinished, [&user] {
                if (user.workEnded())
                    QCoreApplication::quit();
            });
            QTimer::singleShot(0, page, [page] { page->widget()->bar()->projectButton()->click(); });
        } else if (kind == "wrap" || twoComponents) {
            if (twoComponents) {
                // Component 1 stays as the Select Component page starts; on to the points.
                if (QAbstractButton* next = visibleButton(window, ">"))
                    next->click();
                settle();
                static_cast<VelmPlugin::ControllerZuve*>(controller.modeController())
                    ->pointPage()
                    ->controller()
                    ->onModifyPoints(basePoints, scanPoints);
                settle();
            }
            if (QAbstractButton* next = visibleButton(window, ">"))
                next->click();
            QCoreApplication::processEvents();
            if (twoComponents)
                settle();
            QAbstractButton* start = visibleButton(window, "Start Wrapping");
            if (!start) {
                std::fprintf(stderr, "no Start Wrapping button\n");
                std::exit(1);
            }
            // With two components the moment counts from the click on Start Wrapping, as
            // a user counts it: what the page does before the work runs is in it.
            if (twoComponents)
                user.workStarted(cancelAt, windowId);
            start->click();
            user.workStarted(cancelAt, windowId);
            // The same for a wrap.
            VelmPlugin::PluginWrappingController* wrapping =
                static_cast<VelmPlugin::ControllerZuve*>(controller.modeController())->wrappingPage()->controller();
            QObject::connect(&watch, &QTimer::timeout, [&user, wrapping] {
                if (!wrapping->isWrapping() && user.workEnded())
                    QCoreApplication::quit();
            });
            watch.start(5);
        } else if (kind == "symmetry") {
            QAbstractButton* posable = visibleButton(window, ">P<");
            if (!posable) {
                std::fprintf(stderr, "no >P< button\n");
                std::exit(1);
            }
            posable->click();
            user.workStarted(cancelAt, windowId);
            VelmPlugin::PluginPointCorrespondenceController* points =
                static_cast<VelmPlugin::ControllerZuve*>(controller.modeController())->pointPage()->controller();
            QObject::connect(&watch, &QTimer::timeout, [&user, points] {
                if (!points->isDetectingSymmetry() && user.workEnded())
                    QCoreApplication::quit();
            });
            watch.start(5);
        } else {
            lattice.start();
            user.workStarted(cancelAt, windowId);
        }
    };
    const auto report = [&](Clock::time_point returned, Clock::time_point ended, int exitCode) {
        std::printf("%s at %.2f s: hidden %s%.1f ms after the click, the run returned after %.1f ms, the work ended "
                    "after %.1f ms (exit %d)%s, clicked at %.6f\n",
                    qPrintable(kind), at, user.hidden() ? "" : "not within ",
                    millisecondsBetween(user.clickedAt(), user.hiddenAt()),
                    millisecondsBetween(user.clickedAt(), returned), millisecondsBetween(user.clickedAt(), ended),
                    exitCode, kind == "lattice" ? qPrintable(QString(", %1 lattice runs").arg(lattice.runs())) : "",
                    std::chrono::duration<double>(
                        (std::chrono::system_clock::now() - (Clock::now() - user.clickedAt())).time_since_epoch())
                        .count());
        std::fflush(stdout);
    };
    // As the program after a Cancel: the run leaves at once from inside (no return, no
    // end of the work), once the user's thread has seen the window go.
    setup.endProcess = [&](int exitCode) {
        const Clock::time_point left = Clock::now();
        user.waitUntilWatched();
        report(left, left, exitCode);
        std::_Exit(exitCode);
    };
    setup.shutdownMilliseconds = 5000;
    const int exitCode = VelmPlugin::runApplicationWindow(session, setup);
    const Clock::time_point returned = Clock::now();
    watch.stop();
    if (kind == "lattice")
        lattice.stop();
    // What main does next before it returns: Qt's pool threads end here.
    QThreadPool::globalInstance()->waitForDone();
    const Clock::time_point ended = Clock::now();
    if (!user.clicked()) {
        std::printf("%s at %.2f s: the run ended before the click (exit %d)\n", qPrintable(kind), at, exitCode);
        return 1;
    }
    report(returned, ended, exitCode);
    return 0;
}
