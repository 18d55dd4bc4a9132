/*
 * Drives the lattice page through its real bar, widget and controller, over a base mesh of
 * separate grids of which the first is marked as the wrapped one. A test typically hands a
 * wrapping result to the controller, then switches the deformer on or signals that the page is
 * entered, and waits for the outcome. The fixture's handlers log starts and finishes and collect
 * the vertices and transforms handed out. Runs report back through the event loop, so nothing can
 * be read right after the triggering call. Further tests cover refused arrays, cancelling,
 * teardown during a run and the framing of the view.
 */
#include "tests/modules/MeshPageFixture.h"
#include "tests/support/WidgetTestSupport.h"

#include "kit/PluginCheckBox.h"
#include "kit/PluginSliderInt.h"
#include "modules/lattice/PluginLatticeBar.h"
#include "modules/lattice/PluginLatticeController.h"
#include "modules/lattice/PluginLatticeWidget.h"
#include "services/progress/ProgressNotifier.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

using VelmPlugin::PluginLatticeBar;
using VelmPlugin::PluginLatticeController;
using VelmPlugin::PluginLatticeWidget;
using Vertices = QVector<QVector3D>;

// Cells along one side of a grid: 3 gives 3 * 3 = 9 polygons and 4 * 4 = 16 vertices.
constexpr int kGrid = 3;

// Sets up the page for each test and records what its controller emits. A test that needs another
// mesh calls build() again.
class LatticePage : public PageTest::MeshPageFixture
{
protected:
    void SetUp() override
    {
        MeshPageFixture::SetUp();
        // A skip in the base class only leaves its own SetUp(), so without this check build()
        // would go on with a fixture that was never completed.
        if (IsSkipped())
            return;
        build(PageTest::separateGrids(2, kGrid));
    }
    void build(const GeometryStack2::GeomStackTriangulated& mesh)
    {
        // On a second build the old page must go before the data it points to: the controller
        // holds pointers to base and widget, and the widget to base and both geometries. Replacing
        // base first would change the mesh under a live page.
        controller.reset();
        widget.reset();
        base = mesh;
        scan = PageTest::separateGrids(1, 8);
        baseGeometry = std::make_unique<Velm::VGLSharedGeometry>(base, shared());
        scanGeometry = std::make_unique<Velm::VGLSharedGeometry>(scan, shared());
        bar = new PluginLatticeBar;
        widget =
            std::make_unique<PluginLatticeWidget>(&base, baseGeometry.get(), scanGeometry.get(), shared()->context(),
                                                  shared()->surface(), factory(), camera(), bar);
        controller = std::make_unique<PluginLatticeController>(&base, widget.get());
        // The bar's state is noted at the moment of the start. By the time a test looks, the run
        // may be over and the bar enabled again.
        QObject::connect(controller.get(), &PluginLatticeController::latticeStarted, [this] {
            events << "started";
            barEnabledAtStart << bar->isEnabled();
        });
        QObject::connect(controller.get(), &PluginLatticeController::latticeFinished, [this](Vertices v, QMatrix4x4 m) {
            events << "finished";
            results << v;
            transforms << m;
        });
        // The component page's first mask: the first grid is the wrapped one.
        controller->setSelectedPolygons(firstGridMask());
        showFitted(widget.get());
    }
    void TearDown() override
    {
        // Users go before what they use: controller, widget, then the geometries. All of it comes
        // before the base fixture's teardown, as the geometries and the widget were made with its
        // shared context.
        controller.reset();
        widget.reset();
        scanGeometry.reset();
        baseGeometry.reset();
        MeshPageFixture::TearDown();
    }

    QVector<bool> firstGridMask() const
    {
        // Relies on the first grid's polygons standing first in the mesh.
        QVector<bool> mask(base.polygonCount(), false);
        for (int p = 0; p < kGrid * kGrid; ++p)
            mask[p] = true;
        return mask;
    }
    int firstGridVertexCount() const { return (kGrid + 1) * (kGrid + 1); }
    // The wrapping's result: the first grid's vertices moved by `move`, the others as they were.
    Vertices wrapped(const std::function<QVector3D(const QVector3D&)>& move) const
    {
        Vertices v = base.vertices;
        for (int i = 0; i < firstGridVertexCount(); ++i)
            v[i] += move(base.vertices[i]);
        return v;
    }
    // Waits until the page has handed out `count` results (or a while).
    void waitForResults(int count)
    {
        // The count is the total since the test began, not the number of new results, so a test
        // waiting for its second run passes 2.
        EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() >= count; }, 20000))
            << "the page handed out " << results.size() << " of " << count << " results";
        QCoreApplication::processEvents();
    }
    // The check box reaches the controller through two queued hops (bar, page):
    // callers wait on what the switch brings about, never on a count of passes.
    void toggleDeformer() { QTest::mouseClick(bar->checkBox(), Qt::LeftButton); }
    // Waits until the page starts a run. It returns with the run still going: the
    // run's result is posted to the event loop only after the start.
    bool waitForStart()
    {
        // The spy only sees starts from here on. Call this straight after the switch, before any
        // events are processed, or the start may already have passed.
        QSignalSpy started(controller.get(), &PluginLatticeController::latticeStarted);
        return started.wait(20000);
    }
    // Drags the count slider to its left end (1 neighbour) and lets go.
    void dragNeighbourCountToTheLeftEnd()
    {
        VelmPlugin::PluginSliderInt* slider = bar->slider();
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        for (int x = 20; x >= 0; x -= 5) {
            // Built by hand so that each move carries the held left button, which makes it a drag.
            // The positions run 20, 15, 10, 5, 0.
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the meshes declared first outlast the geometries,
    // the widget and the controller that point to them.
    GeometryStack2::GeomStackTriangulated base, scan;
    std::unique_ptr<Velm::VGLSharedGeometry> baseGeometry, scanGeometry;
    // Made in build() and handed to the widget; the fixture only keeps the pointer to operate it
    // and never deletes it.
    PluginLatticeBar* bar = nullptr;
    std::unique_ptr<PluginLatticeWidget> widget;
    std::unique_ptr<PluginLatticeController> controller;
    QStringList events;
    QVector<bool> barEnabledAtStart;
    QVector<Vertices> results;
    QVector<QMatrix4x4> transforms;
};

// A size mismatch leaves this helper before any index is used, while the calling test continues.
void expectNear(const Vertices& actual, const Vertices& expected, float tolerance = 1e-5f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_LT((actual[i] - expected[i]).length(), tolerance) << "vertex " << i;
}

TEST_F(LatticePage, SwitchingOnBeforeAnyWrappingKeepsTheOriginalVertices)
{
    EXPECT_EQ(widget->title(), "Fit Components");
    EXPECT_EQ(bar->slider()->value(), 4);
    toggleDeformer();
    ASSERT_TRUE(waitForStart());
    // The start has been seen but the result is not yet delivered, so the busy state can be
    // checked here without racing the run.
    EXPECT_EQ(events, QStringList{"started"});
    EXPECT_EQ(barEnabledAtStart, QVector<bool>{false});
    EXPECT_TRUE(controller->isBusy());
    waitForResults(1);
    EXPECT_EQ(events, (QStringList{"started", "finished"}));
    // Without a wrapping result the reference displacements are zero, so the vertices must come
    // back exactly, not just nearly.
    EXPECT_EQ(results[0], base.vertices);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_FALSE(controller->isBusy());
}

TEST_F(LatticePage, EnteringAfterANewWrappingMovesTheOtherComponentAlongOnce)
{
    const QVector3D shift(0.5f, -0.25f, 1.5f);
    QMatrix4x4 alignment;
    alignment.translate(0, 0, -0.5f);
    const QImage before = widget->viewport()->grabFramebuffer();
    controller->updateWrappedVertices(wrapped([shift](const QVector3D&) { return shift; }), alignment);
    toggleDeformer(); // on: computes at once with the pending result
    waitForResults(1);
    ASSERT_EQ(results.size(), 1);
    // The shift is expected for the whole mesh: the first grid has it from the wrapping, and the
    // second because all its neighbours move by that same shift.
    Vertices expected = base.vertices;
    for (QVector3D& v : expected)
        v += shift;
    expectNear(results[0], expected);
    EXPECT_EQ(transforms[0], alignment);
    expectNear(widget->shownVertices(), expected);
    EXPECT_EQ(widget->modelMatrix(), alignment);
    widget->fitToView();
    widget->updateWidget();
    QCoreApplication::processEvents();
    const QImage after = widget->viewport()->grabFramebuffer();
    PageTest::saveScreenshot(after, "lattice-page");
    PageTest::saveScreenshot(widget->grab().toImage(), "lattice-page-whole");
    EXPECT_NE(before, after);

    // Entering again without a new wrapping result computes nothing.
    emit widget->enter();
    // Nothing can be waited for when nothing should happen, so a mistaken run gets 200 ms to show
    // itself.
    QTest::qWait(200);
    EXPECT_EQ(results.size(), 1);
    // A new wrapping result is deformed on entering.
    controller->updateWrappedVertices(wrapped([](const QVector3D&) { return QVector3D(0, 0, 2); }), alignment);
    EXPECT_TRUE(controller->isNewZuvePending());
    emit widget->enter();
    waitForResults(2);
    ASSERT_EQ(results.size(), 2);
    // The last vertex belongs to the second grid, which the wrapping result left in place, so only
    // the deformation can have moved it.
    EXPECT_LT((results[1].last() - (base.vertices.last() + QVector3D(0, 0, 2))).length(), 1e-5f);
}

TEST_F(LatticePage, SwitchedOffTheWrappingResultGoesOutAsItIs)
{
    QMatrix4x4 alignment;
    alignment.rotate(30, 0, 0, 1);
    // The second grid stays at its base position here, so this array differs from a deformed
    // result, in which that grid is carried along.
    const Vertices plain = wrapped([](const QVector3D& p) { return QVector3D(0, 0, p.x()); });
    controller->updateWrappedVertices(plain, alignment);
    emit widget->enter();
    QTest::qWait(100);
    EXPECT_TRUE(results.isEmpty());
    // Entering with the deformer off neither hands the result out nor uses it up. It waits for the
    // switch below.
    EXPECT_TRUE(controller->isNewZuvePending());

    toggleDeformer(); // on
    waitForResults(1);
    toggleDeformer(); // off
    waitForResults(2);
    ASSERT_EQ(results.size(), 2);
    // Switching off hands out the wrapping result untouched, so the second grid is back where it
    // was and the comparison can be exact.
    EXPECT_EQ(results[1], plain);
    EXPECT_EQ(transforms[1], alignment);
    EXPECT_EQ(widget->shownVertices(), plain);
    QTest::qWait(100);
    EXPECT_EQ(results.size(), 2); // the count that follows the switch computes nothing
}

TEST_F(LatticePage, OneNeighbourMovesEachVertexByItsNearestSelectedVertex)
{
    // The displacement varies with both x and y, so taking a wrong neighbour would give a
    // different position.
    const auto move = [](const QVector3D& p) { return QVector3D(p.y() * 0.3f, p.x() * 0.2f, p.x() * p.y() * 0.1f); };
    const Vertices deformed = wrapped(move);
    controller->updateWrappedVertices(deformed, QMatrix4x4());
    toggleDeformer();
    waitForResults(1);
    dragNeighbourCountToTheLeftEnd();
    EXPECT_EQ(bar->slider()->value(), 1);
    waitForResults(2);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(controller->neighboursCount(), 1);
    for (int v = 0; v < base.vertices.size(); ++v) {
        int nearest = 0;
        // The search covers the first grid's vertices only, since the second grid must never serve
        // as a reference for itself.
        for (int s = 1; s < firstGridVertexCount(); ++s)
            if ((base.vertices[s] - base.vertices[v]).lengthSquared()
                < (base.vertices[nearest] - base.vertices[v]).lengthSquared())
                nearest = s;
        // Exact equality works because a single neighbour has a share of exactly 1. For a vertex
        // of the first grid the nearest is itself, so it lands on its wrapped position.
        EXPECT_EQ(results[1][v], base.vertices[v] + (deformed[nearest] - base.vertices[nearest])) << v;
    }
}

// The count is set when the bar is built; the user's first click into the field is
// no edit of it, and the number then typed is the one the page runs with.
TEST_F(LatticePage, FirstClickIntoNeighborsCountStartsNothingAndTheTypedCountRuns)
{
    controller->updateWrappedVertices(wrapped([](const QVector3D& p) { return QVector3D(0, 0, p.x()); }), QMatrix4x4());
    toggleDeformer();
    waitForResults(1);
    ASSERT_EQ(controller->neighboursCount(), 4);
    ASSERT_TRUE(bar->isEnabled());

    VelmPlugin::PluginSliderInt* slider = bar->slider();
    auto* edit = slider->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    widget->activateWindow();
    // Keyboard focus needs an active window. Without this wait the click could go through and the
    // field still not get the focus.
    ASSERT_TRUE(kittest::waitFor([this] { return QApplication::activeWindow() == widget.get(); }));
    const QPoint inField(60, 10);
    QTest::mouseMove(slider, inField);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, inField);
    // The page's hop from the bar is queued: whatever the click asked for is under way now.
    QCoreApplication::processEvents();
    // Still just the first run: the click neither started another nor left the bar disabled.
    EXPECT_EQ(events, (QStringList{"started", "finished"}));
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_FALSE(controller->isBusy());
    ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));

    QWidget* typing = QApplication::focusWidget();
    ASSERT_EQ(typing, edit);
    // Selects the text in the field, so that the typed number replaces the 4 instead of being
    // added to it.
    QTest::keyClick(typing, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(typing, "400");
    QTest::keyClick(typing, Qt::Key_Enter);
    waitForResults(2);
    EXPECT_EQ(events, (QStringList{"started", "finished", "started", "finished"}));
    // The number is kept as typed, although the wrapped grid has only 16 vertices to offer as
    // neighbours.
    EXPECT_EQ(controller->neighboursCount(), 400);
    EXPECT_EQ(slider->value(), 400);
    EXPECT_EQ(edit->text(), QString("400"));
    PageTest::saveScreenshot(widget->grab().toImage(), "lattice-page-count-typed");
}

TEST_F(LatticePage, ArraysOfAnotherLengthAreRefused)
{
    // One vertex short, so indices would no longer match the base mesh. The array is refused
    // whole: nothing is pending and the view stays as it was.
    controller->updateWrappedVertices(base.vertices.mid(1), QMatrix4x4());
    EXPECT_FALSE(controller->isNewZuvePending());
    EXPECT_EQ(widget->shownVertices(), base.vertices);
    QVector<bool> longMask = firstGridMask();
    // One entry more than there are polygons. The refused mask must leave the earlier selection in
    // force, as the run below shows.
    longMask.append(true);
    controller->setSelectedPolygons(longMask);
    // The first grid is still the one that drives the others.
    controller->updateWrappedVertices(wrapped([](const QVector3D&) { return QVector3D(1, 0, 0); }), QMatrix4x4());
    toggleDeformer();
    waitForResults(1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_LT((results[0].last() - (base.vertices.last() + QVector3D(1, 0, 0))).length(), 1e-5f);
}

TEST_F(LatticePage, PageGoingAwayDuringARunIsNoHarm)
{
    // Two grids of 151 * 151 vertices, 45602 in all, so that the run is still going when the page
    // is destroyed.
    build(PageTest::separateGrids(2, 150));
    bool runEnded = false;
    // The page's own signals go away with it, so the end of the run is learnt from the
    // application-wide progress notifier.
    const QMetaObject::Connection ended =
        QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::finished, [&] { runEnded = true; });
    controller->updateWrappedVertices(wrapped([](const QVector3D&) { return QVector3D(0, 0, 1); }), QMatrix4x4());
    toggleDeformer();
    ASSERT_TRUE(waitForStart());
    ASSERT_TRUE(controller->isBusy());
    controller.reset();
    widget.reset();
    const bool endedInTime = QTest::qWaitFor([&] { return runEnded; }, 60000);
    // Disconnected before the assertion, which may leave the test: the lambda refers to a local
    // variable.
    QObject::disconnect(ended);
    ASSERT_TRUE(endedInTime);
    // Gives whatever the ended run still has in the event queue time to be handled while the page
    // no longer exists.
    QTest::qWait(100);
    EXPECT_TRUE(results.isEmpty());
}

// Cancelled as the pages are taken down: the page is free at once, the run's thread
// ends and its result never arrives.
TEST_F(LatticePage, CancelledRunEndsWithoutItsResult)
{
    build(PageTest::separateGrids(2, 150));
    controller->updateWrappedVertices(wrapped([](const QVector3D&) { return QVector3D(0, 0, 1); }), QMatrix4x4());
    toggleDeformer();
    ASSERT_TRUE(waitForStart());
    ASSERT_TRUE(controller->isBusy());
    ASSERT_TRUE(controller->isRunning());
    // Busy and running part ways here: cancelling frees the page at once, while isRunning() stays
    // true until the run has really ended.
    controller->cancelRun();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->isRunning(); }, 60000));
    QCoreApplication::processEvents();
    // The start remains the only event, as a cancelled run must not be announced as finished.
    EXPECT_EQ(events, QStringList{"started"});
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(LatticePage, AWrappingInAnotherFrameIsFramedWhenThePageIsNextShown)
{
    // The wrapping page aligned the base mesh into the scan's frame while this page was hidden.
    widget->hide();
    QMatrix4x4 alignment;
    // The matrix applies its last operation first: vertices shrink to a quarter and then move by
    // (200, -40, 0), far from where the view was fitted.
    alignment.translate(200.0f, -40.0f, 0.0f);
    alignment.scale(0.25f);
    controller->updateWrappedVertices(base.vertices, alignment);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    QCoreApplication::processEvents();

    const QSize view = widget->viewport()->size();
    // Gathers the projected corners of the mesh's bounding box into the rectangle the mesh covers
    // on screen, one pixel per corner.
    QRect onScreen;
    for (const QVector3D& w :
         Velm::projectPointsToWindow(Velm::VBoundingBox(base.vertices).corners(), alignment, widget->camera(), view))
        onScreen |= QRect(QPoint(qRound(w.x()), qRound(w.y())), QSize(1, 1));
    EXPECT_TRUE(QRect(QPoint(0, 0), view).contains(onScreen));
    // Lying inside the view is not enough, since a tiny distant mesh would too. It must also fill
    // more than half the width.
    EXPECT_GT(onScreen.width(), view.width() / 2);
    widget->viewport()->update();
    QCoreApplication::processEvents();
    const QImage frame = widget->viewport()->grabFramebuffer();
    const QPoint gridCentre = pixelOf(widget->viewport(), widget->camera(), PageTest::gridCentre(0, kGrid), alignment);
    // The centre of the first grid must differ from a pixel near the corner, which shows that the
    // mesh is drawn where the projection puts it.
    EXPECT_NE(frame.pixelColor(gridCentre), frame.pixelColor(2, 2));
    PageTest::saveScreenshot(widget->grab().toImage(), "lattice-framed-after-alignment");

    // Another result in the same frame keeps the view the user has.
    widget->camera()->setPivot(widget->camera()->pivot() + QVector3D(1, 0, 0));
    const QVector3D pivot = widget->camera()->pivot();
    // The vertices change but the alignment does not, so showing the page again must not reset the
    // moved pivot.
    controller->updateWrappedVertices(wrapped([](const QVector3D&) { return QVector3D(0, 0, 0.1f); }), alignment);
    widget->hide();
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    EXPECT_EQ(widget->camera()->pivot(), pivot);
}

TEST(LatticeBar, EveryLabelShowsWholeAtEveryScale)
{
    // The clipped texts are joined into one string, so a failure names them.
    EXPECT_EQ(kittest::clippedBarTexts([] { return new PluginLatticeBar; }, "lattice-bar").join(", ").toStdString(),
              "");
}

} // namespace
