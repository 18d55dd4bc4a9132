// The program's window as main assembles it, in this process: the start-up steps on a
// sample exchange set-up, the main window and the main controller with its mode
// controller and pages, then the user's Done and Cancel, and the mouse's back and
// forward buttons through the X server. Checked on the files the run writes, on whether
// the run ends, on the page the window shows, and on screenshots at UI scale 1 and 2.
#include "tests/modules/pointcorrespondence/gui/PointPageTestSupport.h"

#include "exchange/HostStartup.h"
#include "gl/HGLViewport.h"
#include "gl/VCamera3D.h"
#include "kit/KitResources.h"
#include "kit/PluginButton.h"
#include "kit/PluginContainerStepsBar.h"
#include "kit/PluginContextWidget.h"
#include "kit/PluginErrorBar.h"
#include "kit/PluginStatusBar.h"
#include "mesh/GoZMeshData.h"
#include "modules/lattice/PluginLatticeWidget.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceBar.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"
#include "modules/pointcorrespondence/PluginPointSelectionWidget.h"
#include "modules/pointcorrespondence/PointsOnTrianglesFile.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureWidget.h"
#include "modules/wrapping/PluginWrappingWidget.h"
#include "shell/ControllerMain.h"
#include "shell/ControllerTexture.h"
#include "shell/HPluginTexture.h"
#include "shell/WindowMain.h"
#include "tests/main/WindowSteps.h"
#include "tests/support/GoZResultChecks.h"
#include "tests/support/TestMeshes.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/support/XServerUser.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPair>
#include <QProcess>
#include <QQuaternion>
#include <QRect>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVector3D>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

constexpr int kStillOpen = 99;
// Every wait ends on its condition (a window exposed, the steps bar unlocked); the bound
// only ends a test that hangs, and lies far beyond what a loaded machine takes.
constexpr int kHangLimit = 300000;

// The sample set-up of the project's sample tool with the window and controllers on it.
class ProgramWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    void TearDown() override
    {
        m_controller.reset();
        m_window.reset();
        overrideDpiScaleFactor(1.0);
    }

    // Writes the sample (with textures when asked) and runs the start-up steps on it.
    void makeSample(bool textures, int baseDivisions = 4)
    {
        QStringList arguments = {
            "--out", m_root.path(), "--base-divisions", QString::number(baseDivisions), "--scan-divisions", "10"};
        if (textures)
            arguments << "--textures";
        ASSERT_EQ(QProcess::execute(ORLIM_MAKE_SAMPLE_TOOL, arguments), 0);
    }

    void start(bool textureMode, double scale = 1.0)
    {
        overrideDpiScaleFactor(scale);
        m_session.applicationFolder = appFolder();
        for (const StartupStep& step : startupSteps(textureMode)) {
            // Warnings go on as after "Continue".
            const StartupCheck check = step.run(m_session);
            ASSERT_TRUE(check.ok || !check.fatal) << check.text.toStdString() << " " << check.detail.toStdString();
        }
        m_window = std::make_unique<VelmPlugin::WindowMain>(!textureMode, textureMode);
        m_window->setWindowTitle("Orlim");
        m_window->setAppStyleSheet(VelmPlugin::applicationStyleSheet());
        m_controller = std::make_unique<VelmPlugin::ControllerMain>(
            m_window.get(), PluginAppInfo("Pelorin", "Orlim"), textureMode ? 1 : 0,
            QOpenGLContext::globalShareContext(), nullptr, m_session.applicationFolder, m_session.exchangeFolder,
            m_session.subtoolFiles, m_session.textureFlags, m_session.viewportParams, m_session.data.release());
        m_window->show();
        emit m_window->windowShown();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kHangLimit));
        QTest::qWait(50);
    }

    // The visible button of the window with that text (the steps bar's buttons always).
    QAbstractButton* button(const QString& text) const
    {
        for (QAbstractButton* b : m_window->findChildren<QAbstractButton*>())
            if (b->text() == text && (b->isVisible() || m_window->stepsBar()->isAncestorOf(b)))
                return b;
        return nullptr;
    }

    // Clicks a steps bar button inside the event loop; the loop's result, or kStillOpen
    // when the run did not end within the time.
    int clickAndRun(const QString& text)
    {
        QAbstractButton* target = button(text);
        EXPECT_NE(target, nullptr) << text.toStdString();
        if (!target)
            return -1;
        // The click is handled synchronously, a box it opens included: a run
        // that ends has asked the loop to quit by the time the click returns,
        // and the loop then ends before the still-open timer fires. Both timers
        // die with this call, so neither can end a later test's loop, however
        // long a loaded machine takes.
        QTimer stillOpen;
        stillOpen.setSingleShot(true);
        QObject::connect(&stillOpen, &QTimer::timeout, [] { QCoreApplication::exit(kStillOpen); });
        QTimer click;
        click.setSingleShot(true);
        QObject::connect(&click, &QTimer::timeout, [target, &stillOpen] {
            QTest::mouseClick(target, Qt::LeftButton);
            stillOpen.start(0);
        });
        click.start(0);
        return QCoreApplication::exec();
    }

    // Done with the message box it brings up accepted; shown is the box's informative text,
    // headline (when asked for) its text.
    int clickDoneAnsweringTheBox(QString& shown, QString* headline = nullptr)
    {
        PointPageTest::onNextModal([&shown, headline](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shown = box->informativeText();
                if (headline)
                    *headline = box->text();
                box->accept();
            }
        });
        return clickAndRun("Done");
    }

    // Accepts every message box that opens while this test's window lives.
    void acceptMessageBoxes()
    {
        auto* timer = new QTimer(m_window.get());
        QObject::connect(timer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        timer->start(50);
    }

    void screenshot(const QString& name)
    {
        QTest::qWait(50);
        PointPageTest::saveScreenshot(m_window->grab().toImage(), name);
    }

    QString appFolder() const { return m_root.filePath("app"); }
    QString exchange(const QString& name) const { return m_root.filePath("exchange/" + name); }
    bool importExists() const { return QFile::exists(appFolder() + "/import"); }

    PointPageTest::SettingsSandbox m_settings;
    QTemporaryDir m_root;
    HostSession m_session;
    std::unique_ptr<VelmPlugin::WindowMain> m_window;
    std::unique_ptr<VelmPlugin::ControllerMain> m_controller;
};

QStringList viewMenuTexts(VelmPlugin::WindowMain& window)
{
    QStringList texts;
    for (QAction* action : window.viewMenu()->actions())
        texts << action->text();
    return texts;
}

TEST_F(ProgramWindowTest, ZuveModeShowsPointsAndWrappingAndDoneWritesTheLoadedPositionsBack)
{
    makeSample(false);
    const QByteArray before = testbytes::readFile(exchange("Base.GoZ"));
    ASSERT_NO_FATAL_FAILURE(start(false));
    EXPECT_EQ(m_window->pageCount(), 2);
    EXPECT_EQ(viewMenuTexts(*m_window),
              QStringList({"Basemesh Wireframe", "Scan Wireframe", "Basemesh Lighting", "Scan Lighting",
                           "Basemesh Texture", "Scan Texture", "Fit to View"}));
    screenshot("program-zuve-scale1");

    EXPECT_EQ(clickAndRun("Done"), 0);
    EXPECT_TRUE(importExists());
    // Nothing was wrapped: every chunk, the vertices included, is written as read.
    EXPECT_EQ(testbytes::goZChunks(testbytes::readFile(exchange("Base.GoZ"))), testbytes::goZChunks(before));
}

// Next to the wrapping page, Start Wrapping, wait for the steps bar to unlock, Done: the
// base mesh's file then holds the wrapped positions, on the scan, with every other
// chunk as read.
TEST_F(ProgramWindowTest, ZuveRunWrapsTheBaseOntoTheScanAndWritesItBack)
{
    makeSample(false);
    const QByteArray before = testbytes::readFile(exchange("Base.GoZ"));
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_EQ(m_window->pageCount(), 2);
    QAbstractButton* next = button(">");
    QAbstractButton* done = button("Done");
    ASSERT_TRUE(next && done);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(m_window->currentIndex(), 1);
    QAbstractButton* startWrapping = button("Start Wrapping");
    ASSERT_NE(startWrapping, nullptr);
    acceptMessageBoxes(); // the page tells of the finished wrapping
    QTest::mouseClick(startWrapping, Qt::LeftButton);
    EXPECT_FALSE(done->isEnabled()); // locked while the worker runs
    EXPECT_TRUE(QTest::qWaitFor([done] { return done->isEnabled(); }, kHangLimit));
    EXPECT_FALSE(next->isEnabled()); // still the last page once unlocked
    screenshot("program-zuve-wrapped-scale1");

    EXPECT_EQ(clickAndRun("Done"), 0);
    EXPECT_TRUE(importExists());
    testbytes::expectWrappedWithOtherChunksAsRead(before, testbytes::readFile(exchange("Base.GoZ")),
                                                  testbytes::readFile(exchange("Scan.GoZ")));
}

// The sample's base mesh doubled into two components (the copy shrunk to half size
// inside the first) plus one triangle that repeats a vertex, which the loading repairs
// away: the wizard shows every zuve page, and the result goes back in the numbering of
// the file with the first component wrapped onto the scan.
TEST_F(ProgramWindowTest, RepairedBaseOfTwoComponentsRunsEveryPageAndWritesBackInTheFileNumbering)
{
    makeSample(false);
    GoZMeshData record;
    ASSERT_TRUE(record.load(exchange("Base.GoZ").toUtf8().constData()));
    const int n = record.vertexCount;
    for (int i = 0; i < 3 * n; ++i)
        record.vertices.push_back(0.5f * record.vertices[i]);
    const int faces = record.faceCount;
    for (int i = 0; i < 4 * faces; ++i)
        record.faces.push_back(record.faces[i] < 0 ? -1 : record.faces[i] + n);
    record.faces.insert(record.faces.end(), {0, 1, 0, -1});
    record.uvs.insert(record.uvs.end(), record.uvs.begin(), record.uvs.end());
    record.uvs.resize(record.uvs.size() + 8, 0.0f);
    record.values30002.insert(record.values30002.end(), record.values30002.begin(), record.values30002.end());
    record.data35001.insert(record.data35001.end(), record.data35001.begin(), record.data35001.end());
    record.polygroups.insert(record.polygroups.end(), record.polygroups.begin(), record.polygroups.end());
    record.polygroups.push_back(1);
    record.vertexCount = 2 * n;
    record.faceCount = 2 * faces + 1;
    ASSERT_TRUE(record.save(exchange("Base.GoZ").toUtf8().constData()));
    const QByteArray before = testbytes::readFile(exchange("Base.GoZ"));

    ASSERT_NO_FATAL_FAILURE(start(false));
    QStringList titles;
    for (QAbstractButton* b : m_window->stepsBar()->findChildren<QAbstractButton*>())
        if (b->property("navigationButton").toBool())
            titles << b->text();
    EXPECT_EQ(titles,
              QStringList({"Repair Geometry", "Select Component", "Select Points", "Wrapping", "Fit Components"}));
    screenshot("program-zuve-repair-scale1");
    m_window->findChild<QStackedWidget*>()->setCurrentIndex(3);
    QAbstractButton* startWrapping = button("Start Wrapping");
    ASSERT_NE(startWrapping, nullptr);
    // The page tells the user when the wrapping is finished.
    acceptMessageBoxes();
    QTest::mouseClick(startWrapping, Qt::LeftButton);
    QAbstractButton* done = button("Done");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([done] { return done->isEnabled(); }, kHangLimit));

    EXPECT_EQ(clickAndRun("Done"), 0);
    EXPECT_TRUE(importExists());
    const auto chunksBefore = testbytes::goZChunks(before);
    const auto chunksAfter = testbytes::goZChunks(testbytes::readFile(exchange("Base.GoZ")));
    ASSERT_EQ(chunksAfter.keys(), chunksBefore.keys());
    for (std::int32_t tag : chunksBefore.keys()) {
        if (tag != testbytes::kVerticesTag) {
            EXPECT_EQ(chunksAfter[tag], chunksBefore[tag]) << "chunk " << tag;
        }
    }
    const QVector<QVector3D> asRead = testbytes::positionsOf(chunksBefore[testbytes::kVerticesTag]);
    const QVector<QVector3D> written = testbytes::positionsOf(chunksAfter[testbytes::kVerticesTag]);
    ASSERT_EQ(written.size(), asRead.size());
    const QByteArray scan = testbytes::readFile(exchange("Scan.GoZ"));
    const auto scanChunks = testbytes::goZChunks(scan);
    const QVector<QVector3D> scanVertices = testbytes::positionsOf(scanChunks[testbytes::kVerticesTag]);
    const QVector<int> scanTriangles = testbytes::trianglesOf(scanChunks[testbytes::kFacesTag]);
    // The first component (the file's first n vertices) lands on the scan.
    EXPECT_LT(testbytes::meanDistanceToSurface(written.mid(0, n), scanVertices, scanTriangles),
              0.25f * testbytes::meanDistanceToSurface(asRead.mid(0, n), scanVertices, scanTriangles));
}

// What a user does to the points after a wrapping, on the point page of the window.
enum class PointsChange
{
    None,
    Moved,
    Added,
    Removed,
    Undone,
    UndoneAndRedone,
    Resent, // redo with nothing to redo: the page sends the same points again
    Loaded
};

// Three point pairs placed by clicks, Start Wrapping, back to Select Points, the change,
// then (when asked) the wrapping page once more, and Done. The file then holds the
// wrapped result only when the points stayed as they were; after any change the page
// shows the base mesh as read, with a word why, and Done writes exactly that.
class PointsAfterWrapping : public ProgramWindowTest
{
protected:
    void goTo(const QString& title) { WindowSteps::goTo(*m_window, title); }
    VelmPlugin::PluginPointCorrespondenceWidget* pointsPage() const
    {
        return m_window->findChild<VelmPlugin::PluginPointCorrespondenceWidget*>();
    }
    QWidget* view(int side) const { return pointsPage()->side(side)->viewport(); }
    // The pixel `offset` from the middle of a side's view, where the sphere lies.
    QPoint spot(int side, QPoint offset) const { return view(side)->rect().center() + offset; }
    void click(int side, QPoint pixel, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseMove(view(side), pixel);
        QTest::mouseClick(view(side), Qt::LeftButton, modifiers, pixel);
    }
    void drag(int side, QPoint from, QPoint to)
    {
        QTest::mouseMove(view(side), from);
        QTest::mousePress(view(side), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 3; ++step)
            QTest::mouseMove(view(side), from + (to - from) * step / 3);
        QTest::mouseRelease(view(side), Qt::LeftButton, Qt::NoModifier, to);
    }
    void placePair(QPoint offset)
    {
        click(0, spot(0, offset));
        click(1, spot(1, offset));
    }
    // Keys reach the window that has the focus. The message at the end of the wrapping
    // had it; with no window manager the X server hands it back to the window late on a
    // loaded machine, and shortcuts pressed before that do nothing. So the window is made
    // active, as the user's click into it would, before the keys.
    void pressKeys(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        if (QApplication::activeWindow() != m_window.get())
            m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == m_window.get(); }, kHangLimit));
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : pointsPage();
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    }
    QString errorBarText() const
    {
        QStringList texts;
        for (VelmPlugin::ErrorFrame* row : m_window->errorBar()->rows())
            if (row->isVisible())
                texts << row->textLabel()->text();
        return texts.join('\n');
    }

    void change(PointsChange how)
    {
        const QVector<Velm::VPointOnTriangle> base = pointsPage()->points(0);
        switch (how) {
        case PointsChange::None:
            break;
        case PointsChange::Moved:
            drag(0, spot(0, kFirst), spot(0, kFirst + QPoint(12, 10)));
            break;
        case PointsChange::Added:
            placePair(QPoint(-40, 40));
            break;
        case PointsChange::Removed:
            click(0, spot(0, kThird), Qt::ControlModifier);
            click(1, spot(1, kThird), Qt::ControlModifier);
            break;
        case PointsChange::Undone:
            pressKeys(Qt::Key_Z, Qt::ControlModifier);
            break;
        case PointsChange::UndoneAndRedone:
            pressKeys(Qt::Key_Z, Qt::ControlModifier);
            pressKeys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case PointsChange::Resent:
            pressKeys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case PointsChange::Loaded: {
            QVector<Velm::VPointOnTriangle> other = base;
            other[0].u = 1.0f - other[0].u - other[0].v;
            const QString file = QDir(m_settings.files.path()).filePath("points.txt");
            QString error;
            ASSERT_TRUE(Velm::savePointsOnTriangles(file, other, error)) << error.toStdString();
            PointPageTest::chooseFile(file);
            QAbstractButton* load = PointPageTest::barButton(pointsPage(), "Load", 0);
            ASSERT_NE(load, nullptr);
            QTest::mouseClick(load, Qt::LeftButton);
            ASSERT_EQ(pointsPage()->points(0), other);
            break;
        }
        }
        const auto now = std::make_pair(pointsPage()->points(0), pointsPage()->points(1));
        // Redone, the points are those of the wrapping again; the result stays discarded.
        if (how == PointsChange::None || how == PointsChange::UndoneAndRedone || how == PointsChange::Resent)
            EXPECT_TRUE(now == m_atWrap);
        else
            EXPECT_FALSE(now == m_atWrap);
    }

    // A fresh sample, the window on it (Select Points, Wrapping) and three pairs placed
    // on the point page, remembered as m_atWrap.
    void startWithThreePairs()
    {
        TearDown();
        m_session = HostSession();
        ASSERT_TRUE(QDir(m_root.path()).removeRecursively() && QDir().mkpath(m_root.path()));
        makeSample(false);
        m_before = testbytes::readFile(exchange("Base.GoZ"));
        ASSERT_NO_FATAL_FAILURE(start(false));
        ASSERT_EQ(m_window->pageCount(), 2);
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == m_window.get(); }, kHangLimit));
        for (const QPoint offset : {kFirst, QPoint(45, 0), kThird})
            placePair(offset);
        ASSERT_EQ(pointsPage()->points(0).size(), 3);
        ASSERT_EQ(pointsPage()->points(1).size(), 3);
        m_atWrap = std::make_pair(pointsPage()->points(0), pointsPage()->points(1));
    }
    // Start Wrapping on the wrapping page, until the steps are unlocked and the message
    // at its end is answered.
    void wrap()
    {
        goTo("Wrapping");
        if (!m_answeringBoxes)
            acceptMessageBoxes();
        m_answeringBoxes = true;
        QAbstractButton* done = button("Done");
        ASSERT_NE(done, nullptr);
        QTest::mouseClick(button("Start Wrapping"), Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([done] { return done->isEnabled() && !QApplication::activeModalWidget(); }, kHangLimit));
    }
    void TearDown() override
    {
        m_answeringBoxes = false;
        ProgramWindowTest::TearDown();
    }

    // The status row (the error bar's free-text row) as the user reads it: its text
    // while it is shown, else empty.
    QString statusRowText() const
    {
        VelmPlugin::ErrorFrame* row = m_window->errorBar()->rows().at(2);
        return row->isVisible() ? row->textLabel()->text() : QString();
    }
    // Whether a grab of the window shows an error row's icon, the resource's opaque
    // pixels, at the left end of the error bar.
    bool grabShowsAnErrorIcon(const QString& screenshotName) const
    {
        const QImage shot = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        PointPageTest::saveScreenshot(shot, screenshotName);
        const QImage icon = QImage(":/PluginBase/IconError16x16.png").convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(icon.isNull());
        const QWidget* bar = m_window->errorBar();
        const QRect area = QRect(bar->mapTo(m_window.get(), QPoint(0, 0)), bar->size()) & shot.rect();
        const auto matchesAt = [&](int left, int top) {
            int opaque = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    const QColor want = icon.pixelColor(x, y);
                    if (want.alpha() != 255)
                        continue;
                    ++opaque;
                    const QColor got = shot.pixelColor(left + x, top + y);
                    if (std::abs(got.red() - want.red()) > 8 || std::abs(got.green() - want.green()) > 8
                        || std::abs(got.blue() - want.blue()) > 8)
                        return false;
                }
            return opaque > 0;
        };
        for (int top = area.top(); top + icon.height() <= area.bottom() + 1; ++top)
            for (int left = area.left(); left < area.left() + 20 && left + icon.width() <= area.right() + 1; ++left)
                if (matchesAt(left, top))
                    return true;
        return false;
    }

    static constexpr QPoint kFirst{0, 0};
    static constexpr QPoint kThird{0, 45};
    static constexpr const char* kDiscarded = "The points have changed: the wrapping result made with the previous "
                                              "points has been discarded. Start the wrapping again.";
    QByteArray m_before;
    bool m_answeringBoxes = false;
    std::pair<QVector<Velm::VPointOnTriangle>, QVector<Velm::VPointOnTriangle>> m_atWrap;
};

TEST_F(PointsAfterWrapping, DoneWritesTheMeshTheLastPageShows)
{
    struct Case
    {
        const char* name;
        PointsChange how;
        bool backToWrapping;
    };
    const Case cases[] = {
        {"unchanged", PointsChange::None, true},
        {"a point moved", PointsChange::Moved, true},
        {"a point moved, Done on the point page", PointsChange::Moved, false},
        {"a pair added", PointsChange::Added, true},
        {"a pair removed", PointsChange::Removed, true},
        {"the last point undone", PointsChange::Undone, true},
        {"undone and redone", PointsChange::UndoneAndRedone, true},
        {"the base side loaded from a file", PointsChange::Loaded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWithThreePairs());
        const QByteArray before = m_before;
        ASSERT_NO_FATAL_FAILURE(wrap());

        goTo("Select Points");
        ASSERT_NO_FATAL_FAILURE(change(c.how));
        if (c.backToWrapping) {
            goTo("Wrapping");
            const QString shown = errorBarText();
            if (c.how == PointsChange::None)
                EXPECT_FALSE(shown.contains("discarded")) << shown.toStdString();
            else
                EXPECT_TRUE(shown.contains(kDiscarded)) << shown.toStdString();
            if (c.how == PointsChange::Moved)
                screenshot("program-zuve-points-changed");
        }

        EXPECT_EQ(clickAndRun("Done"), 0);
        const QByteArray after = testbytes::readFile(exchange("Base.GoZ"));
        if (c.how == PointsChange::None)
            testbytes::expectWrappedWithOtherChunksAsRead(before, after, testbytes::readFile(exchange("Scan.GoZ")));
        else // the base mesh as read, every chunk as it was
            EXPECT_EQ(testbytes::goZChunks(after), testbytes::goZChunks(before));
    }
}

// Done may follow the change on the point page itself: the page says at the change, in
// the status row and in the wrapping page's words, that the wrapping made with the
// previous points is gone. Nothing is said when there was no wrapping to lose, nor when
// the same points are sent again.
TEST_F(PointsAfterWrapping, PointPageTellsAtTheChangeThatTheWrappingIsDiscarded)
{
    struct Case
    {
        const char* name;
        bool wrapped;
        PointsChange how;
    };
    const Case cases[] = {
        {"wrapped, a point moved", true, PointsChange::Moved},
        {"wrapped, a pair added", true, PointsChange::Added},
        {"wrapped, a pair removed", true, PointsChange::Removed},
        {"wrapped, the last point undone", true, PointsChange::Undone},
        {"wrapped, the base side loaded from a file", true, PointsChange::Loaded},
        {"wrapped, a redo with nothing to redo", true, PointsChange::Resent},
        {"not wrapped, a point moved", false, PointsChange::Moved},
        {"not wrapped, a pair added", false, PointsChange::Added},
        {"not wrapped, a pair removed", false, PointsChange::Removed},
        {"not wrapped, the last point undone", false, PointsChange::Undone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWithThreePairs());
        if (c.wrapped)
            ASSERT_NO_FATAL_FAILURE(wrap());
        else
            goTo("Wrapping");
        goTo("Select Points");
        ASSERT_EQ(statusRowText(), QString());

        ASSERT_NO_FATAL_FAILURE(change(c.how));
        ASSERT_EQ(m_window->currentIndex(), 0);
        const bool discarded = c.wrapped && c.how != PointsChange::Resent;
        EXPECT_EQ(statusRowText(), discarded ? QString(kDiscarded) : QString());
        const QString screenshotName = QString("program-zuve-points-notice-%1-%2").arg(int(c.wrapped)).arg(int(c.how));
        EXPECT_EQ(grabShowsAnErrorIcon(screenshotName), discarded);
    }
}

// The notice tells of one change: it goes with the point page, the wrapping page then
// says it once itself, and after a new wrapping neither page claims a result is gone
// until the points change again.
TEST_F(PointsAfterWrapping, NoticeOfTheDiscardedWrappingGoesWithThePage)
{
    ASSERT_NO_FATAL_FAILURE(startWithThreePairs());
    ASSERT_NO_FATAL_FAILURE(wrap());
    goTo("Select Points");
    drag(0, spot(0, kFirst), spot(0, kFirst + QPoint(12, 10)));
    ASSERT_EQ(statusRowText(), QString(kDiscarded));
    // Further changes lose nothing more; the word stands while the page is shown.
    placePair(QPoint(-40, 40));
    EXPECT_EQ(statusRowText(), QString(kDiscarded));

    // The wrapping page tells it as well, until the wrapping is started again there.
    goTo("Wrapping");
    EXPECT_TRUE(statusRowText().contains(kDiscarded)) << statusRowText().toStdString();
    ASSERT_NO_FATAL_FAILURE(wrap());
    EXPECT_FALSE(statusRowText().contains("discarded")) << statusRowText().toStdString();
    goTo("Select Points");
    EXPECT_EQ(statusRowText(), QString());

    // The new wrapping is lost to the next change, and the page says so again, once.
    click(0, spot(0, QPoint(-40, 40)), Qt::ControlModifier);
    EXPECT_EQ(statusRowText(), QString(kDiscarded));
    goTo("Wrapping");
    goTo("Select Points");
    EXPECT_EQ(statusRowText(), QString());
}

// A base mesh of two components (the sample's and a copy far beside it): the first is
// wrapped and the lattice page moves the copy along. Moving a point afterwards discards
// both, whether Done follows on the wrapping page or after the lattice page has run
// again: the file holds the base mesh as read.
TEST_F(PointsAfterWrapping, LatticeResultGoesWithTheDiscardedWrapping)
{
    struct Case
    {
        const char* name;
        bool moved;
        bool latticeAgain;
    };
    const Case cases[] = {
        {"unchanged", false, false},
        {"a point moved, Done on the wrapping page", true, false},
        {"a point moved, the lattice page run again", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        m_session = HostSession();
        ASSERT_TRUE(QDir(m_root.path()).removeRecursively() && QDir().mkpath(m_root.path()));
        makeSample(false);
        GoZMeshData record;
        ASSERT_TRUE(record.load(exchange("Base.GoZ").toUtf8().constData()));
        const int n = record.vertexCount;
        testsupport::appendMovedCopy(record, QVector3D(3.0f, 0.0f, 0.0f));
        ASSERT_TRUE(record.save(exchange("Base.GoZ").toUtf8().constData()));
        const QByteArray before = testbytes::readFile(exchange("Base.GoZ"));

        ASSERT_NO_FATAL_FAILURE(start(false));
        ASSERT_EQ(m_window->pageCount(), 4);
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == m_window.get(); }, kHangLimit));
        goTo("Select Points");
        for (const QPoint offset : {kFirst, QPoint(45, 0), kThird})
            placePair(offset);
        ASSERT_EQ(pointsPage()->points(1).size(), 3);
        goTo("Wrapping");
        acceptMessageBoxes();
        QAbstractButton* done = button("Done");
        ASSERT_NE(done, nullptr);
        QTest::mouseClick(button("Start Wrapping"), Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([done] { return done->isEnabled() && !QApplication::activeModalWidget(); }, kHangLimit));

        // The lattice page moves the copy along with the wrapped component.
        goTo("Fit Components");
        auto* lattice = m_window->findChild<VelmPlugin::PluginLatticeWidget*>();
        ASSERT_NE(lattice, nullptr);
        const auto copyMoved = [lattice, n, &record] {
            const QVector<QVector3D>& shown = lattice->shownVertices();
            return shown.size() == 2 * n
                   && shown[n]
                          != QVector3D(record.vertices[3 * n], record.vertices[3 * n + 1], record.vertices[3 * n + 2]);
        };
        QTest::mouseClick(button("Lattice Deformer"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return copyMoved() && done->isEnabled(); }, kHangLimit));

        if (c.moved) {
            goTo("Select Points");
            drag(0, spot(0, kFirst), spot(0, kFirst + QPoint(12, 10)));
            goTo("Wrapping");
            EXPECT_TRUE(errorBarText().contains("has been discarded")) << errorBarText().toStdString();
            if (c.latticeAgain) {
                goTo("Fit Components");
                // Run again on the unwrapped mesh, the page shows the copy where it was read.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !copyMoved() && done->isEnabled(); }, kHangLimit));
            }
        }

        EXPECT_EQ(clickAndRun("Done"), 0);
        const auto chunksAfter = testbytes::goZChunks(testbytes::readFile(exchange("Base.GoZ")));
        const auto chunksBefore = testbytes::goZChunks(before);
        if (c.moved) {
            EXPECT_EQ(chunksAfter, chunksBefore);
        } else {
            const QVector<QVector3D> asRead = testbytes::positionsOf(chunksBefore[testbytes::kVerticesTag]);
            const QVector<QVector3D> written = testbytes::positionsOf(chunksAfter[testbytes::kVerticesTag]);
            ASSERT_EQ(written.size(), 2 * n);
            EXPECT_NE(written.mid(0, n), asRead.mid(0, n));
            EXPECT_NE(written.mid(n), asRead.mid(n));
        }
    }
}

TEST_F(ProgramWindowTest, ZuveModeAtScaleTwo)
{
    makeSample(false);
    ASSERT_NO_FATAL_FAILURE(start(false, 2.0));
    screenshot("program-zuve-scale2");
    EXPECT_EQ(clickAndRun("Cancel"), 0);
    EXPECT_FALSE(importExists());
}

// The base mesh's file is replaced by a folder after loading: the save cannot rename
// over it, the user is told, the window stays open and the host is not told to import.
TEST_F(ProgramWindowTest, ResultThatCannotBeSavedKeepsTheWindowOpen)
{
    makeSample(false);
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_TRUE(QFile::remove(exchange("Base.GoZ")));
    ASSERT_TRUE(QDir().mkpath(exchange("Base.GoZ")));
    QString shown;
    QString headline;
    EXPECT_EQ(clickDoneAnsweringTheBox(shown, &headline), kStillOpen);
    EXPECT_EQ(headline, QString("An error occurred"));
    EXPECT_TRUE(shown.startsWith("Cannot save result GoZ-file:\n" + exchange("Base.GoZ"))) << shown.toStdString();
    EXPECT_FALSE(importExists());
    EXPECT_TRUE(m_window->isVisible());
}

// The application folder is gone by Done: the result is saved but the host cannot be
// told, so the user hears of it and the window stays open.
TEST_F(ProgramWindowTest, ImportMarkerThatCannotBeCreatedKeepsTheWindowOpen)
{
    makeSample(false);
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_TRUE(QDir(appFolder()).removeRecursively());
    QString shown;
    EXPECT_EQ(clickDoneAnsweringTheBox(shown), kStillOpen);
    EXPECT_TRUE(shown.contains("cannot create\n" + appFolder() + "/import")) << shown.toStdString();
    EXPECT_TRUE(m_window->isVisible());
}

// Cancel stays usable while the worker runs; the run ends with 0, and tearing the pages
// down stops the worker and waits for its thread instead of pulling its page from under
// it (CancelDuringWorkTest.cpp checks that no result and no box come of it).
TEST_F(ProgramWindowTest, CancelWhileWrappingEndsCleanlyAndWritesNothing)
{
    makeSample(false, 8); // a wrapping that outlasts the click
    const QByteArray before = testbytes::readFile(exchange("Base.GoZ"));
    ASSERT_NO_FATAL_FAILURE(start(false));
    QTest::mouseClick(button(">"), Qt::LeftButton);
    // A box that opened would be answered rather than hold the test.
    acceptMessageBoxes();
    ASSERT_NE(button("Start Wrapping"), nullptr);
    QTest::mouseClick(button("Start Wrapping"), Qt::LeftButton);
    EXPECT_EQ(clickAndRun("Cancel"), 0);
    m_controller.reset();
    m_window.reset();
    EXPECT_FALSE(importExists());
    EXPECT_EQ(testbytes::readFile(exchange("Base.GoZ")), before);
}

TEST_F(ProgramWindowTest, TextureModeDoneWithoutChangeWritesTheHostTextureBackAsRead)
{
    makeSample(true);
    QImage hostTexture(exchange("Base_TXTR.tif"));
    ASSERT_FALSE(hostTexture.isNull());
    // Top and bottom halves differ, so a vertical flip would show.
    {
        QPainter painter(&hostTexture);
        painter.fillRect(0, 0, hostTexture.width(), hostTexture.height() / 2, QColor(200, 30, 30));
    }
    ASSERT_TRUE(hostTexture.save(exchange("Base_TXTR.tif"), "TIFF"));
    ASSERT_NO_FATAL_FAILURE(start(true));
    EXPECT_EQ(viewMenuTexts(*m_window), QStringList({"Basemesh Wireframe", "Basemesh Lighting", "Fit to View"}));
    screenshot("program-texture-scale1");

    EXPECT_EQ(clickAndRun("Done"), 0);
    EXPECT_TRUE(importExists());
    EXPECT_EQ(QImage(exchange("Base_TXTR.tif")).convertToFormat(QImage::Format_ARGB32),
              hostTexture.convertToFormat(QImage::Format_ARGB32));
}

// Project, wait for the steps bar to unlock, Done: the texture file holds the image the
// page projected, in the host's row order, and differs from the host's own texture.
TEST_F(ProgramWindowTest, TextureRunWritesTheProjectedTexture)
{
    makeSample(true);
    const QImage hostTexture = QImage(exchange("Base_TXTR.tif")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_NO_FATAL_FAILURE(start(true));
    QImage projected;
    auto* page = static_cast<VelmPlugin::ControllerTexture*>(m_controller->modeController())->texturePage();
    QObject::connect(page->controller(), &VelmPlugin::PluginTextureController::updateTexture,
                     [&projected](QImage image) { projected = image; });
    auto* project = page->widget()->bar()->projectButton();
    QAbstractButton* done = button("Done");
    ASSERT_TRUE(done);
    ASSERT_TRUE(project->isEnabled());
    QTest::mouseClick(project, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&projected, done] { return !projected.isNull() && done->isEnabled(); }, kHangLimit));
    screenshot("program-texture-projected-scale1");
    ASSERT_FALSE(projected.isNull());

    EXPECT_EQ(clickAndRun("Done"), 0);
    EXPECT_TRUE(importExists());
    const QImage written = QImage(exchange("Base_TXTR.tif")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(written, projected.convertToFormat(QImage::Format_ARGB32).mirrored(false, true));
    EXPECT_NE(written, hostTexture);
}

// The texture page's hint shows in the status line while the mouse is over its view, and
// the button it tells the user to click is one the page shows: the one that projects.
TEST_F(ProgramWindowTest, TextureHintNamesTheButtonThatProjects)
{
    makeSample(true);
    ASSERT_NO_FATAL_FAILURE(start(true));
    auto* page = static_cast<VelmPlugin::ControllerTexture*>(m_controller->modeController())->texturePage();
    QWidget* view = page->widget()->viewport2D();
    VelmPlugin::PluginStatusBar* status = m_window->statusLine();
    QTest::mouseMove(m_window.get(), QPoint(2, 2));
    QTest::mouseMove(view, view->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == page->widget()->hintText(); }, kHangLimit))
        << status->text().toStdString();
    const QRegularExpressionMatch quoted = QRegularExpression("click \"([^\"]+)\"").match(status->text());
    ASSERT_TRUE(quoted.hasMatch()) << status->text().toStdString();
    EXPECT_EQ(button(quoted.captured(1)), page->widget()->bar()->projectButton()) << quoted.captured(1).toStdString();
    screenshot("texture-page-hint");
}

TEST_F(ProgramWindowTest, TextureModeDoneWithoutAnyTextureSaysSoAndKeepsTheWindowOpen)
{
    makeSample(true);
    ASSERT_TRUE(QFile::remove(exchange("Base_TXTR.tif")));
    ASSERT_NO_FATAL_FAILURE(start(true, 2.0));
    screenshot("program-texture-scale2");
    QString shown;
    EXPECT_EQ(clickDoneAnsweringTheBox(shown), kStillOpen);
    EXPECT_TRUE(shown.contains("no texture to save")) << shown.toStdString();
    EXPECT_FALSE(importExists());
    EXPECT_FALSE(QFile::exists(exchange("Base_TXTR.tif")));
}

// Counts the releases of each mouse button that Qt hands to the objects of this process.
class ReleasesSeen : public QObject
{
public:
    ReleasesSeen() { QCoreApplication::instance()->installEventFilter(this); }
    // At a window: one for each release the X server delivers, which Qt then hands to a
    // widget of that window.
    int atWindows(Qt::MouseButton button) const { return m_atWindows.value(int(button)); }
    int at(const QObject* receiver, Qt::MouseButton button) const { return m_at.value({receiver, int(button)}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const int button = int(static_cast<QMouseEvent*>(event)->button());
        if (watched->isWindowType())
            ++m_atWindows[button];
        ++m_at[{watched, button}];
        return false;
    }

private:
    QHash<int, int> m_atWindows;
    QHash<QPair<const QObject*, int>, int> m_at;
};

using ServerButton = kittest::XServerUser::Button;

// What Qt makes of the X server's button numbers (8 and 9 are the back and forward buttons).
Qt::MouseButton qtButton(ServerButton button)
{
    switch (button) {
    case ServerButton::Left:
        return Qt::LeftButton;
    case ServerButton::Right:
        return Qt::RightButton;
    case ServerButton::Back:
        return Qt::BackButton;
    case ServerButton::Forward:
        return Qt::ForwardButton;
    }
    return Qt::NoButton;
}

// The mouse's back and forward buttons over the window of a base mesh of two
// components, so that all four zuve pages after the repair are there and a step
// taken twice shows: pressed and released through the X server over a page's 3D view
// or a bar, with the pointer where the release lands.
class MouseStepButtons : public ProgramWindowTest
{
protected:
    enum class Over
    {
        BaseView,
        ScanView,
        WrappingView,
        PointsBar,
        StepsBar
    };

    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        ASSERT_TRUE(m_user.isValid());
        makeSample(false);
        GoZMeshData record;
        ASSERT_TRUE(record.load(exchange("Base.GoZ").toUtf8().constData()));
        // A copy of the mesh beside the first, as a second component.
        testsupport::appendMovedCopy(record, QVector3D(3.0f, 0.0f, 0.0f));
        ASSERT_TRUE(record.save(exchange("Base.GoZ").toUtf8().constData()));
        ASSERT_NO_FATAL_FAILURE(start(false));
        ASSERT_EQ(m_window->pageCount(), 4);
    }

    void goTo(const QString& title)
    {
        WindowSteps::goTo(*m_window, title);
        ASSERT_EQ(shownPage(), title);
    }

    // The title of the page the window shows.
    QString shownPage() const
    {
        auto* page =
            qobject_cast<VelmPlugin::PluginContextWidget*>(m_window->findChild<QStackedWidget*>()->currentWidget());
        return page && page->isVisible() ? page->title() : QString();
    }

    // The step the steps bar marks as the current one.
    QString markedStep() const
    {
        for (QAbstractButton* b : m_window->stepsBar()->findChildren<QAbstractButton*>())
            if (b->property("navigationButton").toBool() && b->isChecked())
                return b->text();
        return QString();
    }

    // The widget under the pointer in a case, and the camera when it is a 3D view.
    std::pair<QWidget*, Velm::VCamera3D*> spot(Over over) const
    {
        auto* points = m_window->findChild<VelmPlugin::PluginPointCorrespondenceWidget*>();
        auto* wrapping = m_window->findChild<VelmPlugin::PluginWrappingWidget*>();
        switch (over) {
        case Over::BaseView:
            return {points->side(0)->viewport(), points->side(0)->camera()};
        case Over::ScanView:
            return {points->side(1)->viewport(), points->side(1)->camera()};
        case Over::WrappingView:
            return {wrapping->viewport(), wrapping->camera()};
        case Over::PointsBar:
            return {m_window->findChild<VelmPlugin::PluginPointCorrespondenceBar*>(), nullptr};
        case Over::StepsBar:
            return {m_window->stepsBar(), nullptr};
        }
        return {nullptr, nullptr};
    }

    // Waits until `button` has been released at a window `before` + 1 times in all, and
    // then until what that release posted has run.
    void waitForRelease(ServerButton button, int before)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_releases.atWindows(qtButton(button)) > before; }, kHangLimit));
        auto ran = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([ran] { return *ran; }, kHangLimit));
    }

    void clickThroughServer(const QPoint& at, ServerButton button)
    {
        const int before = m_releases.atWindows(qtButton(button));
        m_user.click(at, button);
        ASSERT_NO_FATAL_FAILURE(waitForRelease(button, before));
    }

    // A right-button drag across the view, through the X server, turns its camera.
    void expectOrbits(QWidget* view, const Velm::VCamera3D* camera)
    {
        const QQuaternion before = camera->rotation();
        const QPoint from = kittest::centreOf(view);
        const int released = m_releases.atWindows(Qt::RightButton);
        m_user.drag(from, from + QPoint(60, 30), ServerButton::Right);
        ASSERT_NO_FATAL_FAILURE(waitForRelease(ServerButton::Right, released));
        // The cosine of half the angle turned: below 0.999 is more than 5 degrees.
        EXPECT_LT(std::abs(QQuaternion::dotProduct(camera->rotation(), before)), 0.999f);
    }

    kittest::XServerUser m_user;
    ReleasesSeen m_releases;
};

TEST_F(MouseStepButtons, BackAndForwardStepOnceWhereverTheyAreReleased)
{
    struct Case
    {
        const char* name;
        const char* from;
        Over over;
        ServerButton button;
        bool locked;
        const char* to;
    };
    const Case cases[] = {
        {"back over the base view of Select Points", "Select Points", Over::BaseView, ServerButton::Back, false,
         "Select Component"},
        {"forward over the scan view of Select Points", "Select Points", Over::ScanView, ServerButton::Forward, false,
         "Wrapping"},
        {"back over the view of Wrapping", "Wrapping", Over::WrappingView, ServerButton::Back, false, "Select Points"},
        {"forward over the view of Wrapping", "Wrapping", Over::WrappingView, ServerButton::Forward, false,
         "Fit Components"},
        {"forward over the bar of Select Points", "Select Points", Over::PointsBar, ServerButton::Forward, false,
         "Wrapping"},
        {"back over the steps bar", "Wrapping", Over::StepsBar, ServerButton::Back, false, "Select Points"},
        // Work running locks the bar, and with it every way of changing the page.
        {"back over the view of Wrapping, the bar locked", "Wrapping", Over::WrappingView, ServerButton::Back, true,
         "Wrapping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(goTo(c.from));
        const auto [widget, camera] = spot(c.over);
        ASSERT_NE(widget, nullptr);
        const int atView = m_releases.at(widget, qtButton(c.button));
        if (c.locked)
            m_window->barLock();
        ASSERT_NO_FATAL_FAILURE(clickThroughServer(kittest::centreOf(widget), c.button));
        if (c.locked)
            m_window->barUnlock();
        EXPECT_EQ(shownPage(), QString(c.to));
        EXPECT_EQ(markedStep(), QString(c.to));
        // A view has the release as before; the window only looks at it on the way.
        if (camera) {
            EXPECT_EQ(m_releases.at(widget, qtButton(c.button)), atView + 1);
        }
        if (c.over == Over::WrappingView && c.button == ServerButton::Back && !c.locked)
            screenshot("mouse-back-over-wrapping-view");
        if (camera) {
            ASSERT_NO_FATAL_FAILURE(goTo(c.from));
            expectOrbits(widget, camera);
        }
    }
}

// The wrapping page's Preferences is a pop-up of its own, in front of the window: back
// and forward released in it are the pop-up's, and the window stays on its page.
TEST_F(MouseStepButtons, ReleasedOverAPopUpTheyLeaveThePageAlone)
{
    ASSERT_NO_FATAL_FAILURE(goTo("Wrapping"));
    QAbstractButton* preferences = button("Preferences");
    ASSERT_NE(preferences, nullptr);
    bool answered = false;
    PointPageTest::onNextModal([&](QWidget* popup) {
        answered = true;
        for (const ServerButton pressed : {ServerButton::Back, ServerButton::Forward}) {
            ASSERT_NO_FATAL_FAILURE(clickThroughServer(kittest::centreOf(popup), pressed));
            EXPECT_EQ(shownPage(), QString("Wrapping")) << int(pressed);
            EXPECT_TRUE(popup->isVisible()) << int(pressed);
        }
    });
    m_user.click(kittest::centreOf(preferences));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !QApplication::activeModalWidget(); }, kHangLimit));
    EXPECT_EQ(shownPage(), QString("Wrapping"));
    EXPECT_EQ(markedStep(), QString("Wrapping"));
}

// A press that closes the View menu is the menu's: released once the menu has gone, over
// the view, it leaves the page alone. The next click there steps as any other.
TEST_F(MouseStepButtons, PressedToCloseTheViewMenuTheyLeaveThePageAlone)
{
    ASSERT_NO_FATAL_FAILURE(goTo("Wrapping"));
    QWidget* view = spot(Over::WrappingView).first;
    auto* menuBar = m_window->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    m_user.click(menuBar->mapToGlobal(menuBar->actionGeometry(m_window->viewMenu()->menuAction()).center()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->viewMenu()->isVisible(); }, kHangLimit));

    const int released = m_releases.atWindows(Qt::BackButton);
    m_user.pressAt(kittest::centreOf(view), ServerButton::Back);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_window->viewMenu()->isVisible(); }, kHangLimit));
    m_user.release(ServerButton::Back);
    ASSERT_NO_FATAL_FAILURE(waitForRelease(ServerButton::Back, released));
    EXPECT_EQ(shownPage(), QString("Wrapping"));

    ASSERT_NO_FATAL_FAILURE(clickThroughServer(kittest::centreOf(view), ServerButton::Back));
    EXPECT_EQ(shownPage(), QString("Select Points"));
}

} // namespace
