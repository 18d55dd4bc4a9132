// The point-correspondence page as a user meets it: both side views shown in a
// window, points placed, dragged and removed with synthetic mouse events, the
// bar's buttons clicked, the dialogs answered from inside their event loops.
// Expected positions come from intersecting the camera ray through the
// clicked pixel with the triangle's plane by hand, and twins from the mirror
// partners the symmetric test meshes are built with.
#include "PointPageFixture.h"
#include "PointPageTestSupport.h"

#include "gl/HGLGeom.h"
#include "gl/SurfacePicking.h"
#include "gl/VGLLabels.h"
#include "gl/VGLPoints.h"
#include "kit/PluginSettings.h"
#include "modules/commands/VCommandsController.h"
#include "modules/pointcorrespondence/PointsOnTrianglesFile.h"
#include "modules/pointcorrespondence/VContextSelectPointOnTriangle2ZBrush.h"

#include <QCheckBox>
#include <QMessageBox>

#include <set>

using namespace PointPageTest;
using Velm::VPointOnTriangle;
using Points = QVector<VPointOnTriangle>;

namespace {

// Clicks are worked out from the viewport's current size. Only the fixed pixel (3, 3), which the
// tests take to be beside the mesh, depends on this choice.
const QSize kPageSize(1000, 520);

// Every message box that opens while it lives, as "title|text|informative",
// answered by `respond` (default: the box's default button, or closed).
class ModalLog
{
public:
    explicit ModalLog(std::function<void(QMessageBox*)> respond = nullptr) : m_respond(std::move(respond))
    {
        // The timer fires inside the box's own event loop, so a box can be answered while the
        // click that opened it is still waiting. Being a member, the timer stops with the object,
        // and the captured pointer is not used after that.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Passes over other modal widgets, such as file dialogs, and boxes that are not on
            // screen.
            if (!box || !box->isVisible())
                return;
            boxes << box->windowTitle() + "|" + box->text() + "|" + box->informativeText();
            if (m_respond)
                m_respond(box);
            // Closes a box that respond left open, with Cancel as its result. Otherwise the box
            // would be listed again at the next tick, 10 ms later, and the code that opened it
            // would go on waiting.
            if (box->isVisible())
                box->done(QMessageBox::Cancel);
        });
        m_timer.start(10);
    }

    QStringList boxes;

private:
    QTimer m_timer;
    std::function<void(QMessageBox*)> m_respond;
};

// Drives the page with mouse events and reads the outcome from the widget, the controller and the
// lists they send. Side 0 shows the base mesh and side 1 the scan. The helpers turn triangles into
// pixels through the current camera, so a pixel has to be worked out anew after the camera has
// moved.
class PointPage : public PageFixture
{
protected:
    static SymmetryTestMeshes::PolygonArrays mirroredBase()
    {
        return SymmetryTestMeshes::mirroredHalfMesh(3, 3, 7, false);
    }

    // The page as its container builds it, shown and fitted.
    void buildPage(const SymmetryTestMeshes::PolygonArrays& baseArrays,
                   const GeometryStack2::GeomStackTriangulated& scanMesh = GLTest::gridMesh(3, 1.0f, [](float, float) {
                       return 0.0f;
                   }))
    {
        // Kept next to the triangulated mesh because partnerTriangle() needs its mirrorOf table.
        baseTruth = baseArrays;
        base = toMesh(baseArrays);
        scan = scanMesh;
        makePage();
        using Bar = VelmPlugin::PluginPointCorrespondenceBar;
        using Controller = VelmPlugin::PluginPointCorrespondenceController;
        // Reset goes to the controller and Sync Views to the widget; the tests that click these
        // two buttons rely on both connections.
        QObject::connect(bar, &Bar::resetSelectedPoints, controller.get(), &Controller::clearPoints);
        QObject::connect(bar, &Bar::syncView, widget.get(), &VelmPlugin::PluginPointCorrespondenceWidget::setSyncView);
        QObject::connect(controller.get(), &Controller::sendModifiedPoints, [this](Points floating, Points fixed) {
            // Holds both lists each time, even if only one side changed, so either side can be
            // read from one entry.
            sent.append({floating, fixed});
        });
        widget->resize(kPageSize);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        // Fits the views after the window is exposed, so that the fit uses the viewport sizes the
        // clicks will meet.
        widget->side(0)->onFitToView();
        widget->side(1)->onFitToView();
        // Lets events queued by showing and fitting run before the first click.
        QCoreApplication::processEvents();
    }

    const GeometryStack2::GeomStackTriangulated& mesh(int side) const { return side == 0 ? base : scan; }
    QWidget* viewport(int side) const { return reinterpret_cast<QWidget*>(widget->side(side)->viewport()); }
    Velm::VCamera3D* camera(int side) const { return widget->side(side)->camera(); }

    QPoint pixelOf(int side, const QVector3D& p) const
    {
        // The identity matrix leaves p in world space. Rounding to whole pixels can shift the
        // result by half a pixel per axis, which is why placed points are compared with
        // rayOnTrianglePlane() and not with p.
        const QVector3D w = Velm::projectPointsToWindow({p}, QMatrix4x4(), camera(side), viewport(side)->size())[0];
        return QPoint(qRound(w.x()), qRound(w.y()));
    }
    QVector3D corner(int side, int triangle, int k) const
    {
        // The index array holds three entries per triangle: the corners of triangle 8 are entries
        // 24, 25 and 26.
        return mesh(side).vertices[mesh(side).triangleVertexIndices[3 * triangle + k]];
    }
    QPoint triangleCentre(int side, int triangle) const
    {
        // The mean of the corners lies inside the triangle and away from its edges, so rounding to
        // a pixel does not easily move the click onto a neighbour.
        return pixelOf(side, (corner(side, triangle, 0) + corner(side, triangle, 1) + corner(side, triangle, 2)) / 3);
    }
    QVector<QVector3D> positions(int side) const
    {
        // Turns stored triangles and weights into positions in list order. They are computed at
        // each call, so a test that compares before and after has to keep a copy.
        return Velm::pointsOnTrianglesToPositions(widget->points(side), mesh(side).vertices,
                                                  mesh(side).triangleVertexIndices);
    }

    // Where the ray through the centre of `pixel` meets the plane of `triangle`.
    QVector3D rayOnTrianglePlane(int side, QPoint pixel, int triangle) const
    {
        const QSize size = viewport(side)->size();
        // The inverse of projection times view leads from normalized device coordinates back to
        // world space.
        const QMatrix4x4 inverse =
            (camera(side)->projectionMatrix(size.width(), size.height()) * camera(side)->viewMatrix()).inverted();
        // Maps the pixel's centre to the range -1 to 1. In a viewport 500 pixels wide, pixel 249
        // gives 249.5 * 2 / 500 - 1 = -0.002. The y line is turned round because window rows count
        // downwards.
        const float x = (pixel.x() + 0.5f) * 2.0f / size.width() - 1.0f;
        const float y = 1.0f - (pixel.y() + 0.5f) * 2.0f / size.height();
        // Depth -1 lies on the near plane and 1 on the far plane. map() divides by w, so both
        // results are plain positions under a perspective camera too.
        const QVector3D nearPoint = inverse.map(QVector3D(x, y, -1.0f));
        const QVector3D farPoint = inverse.map(QVector3D(x, y, 1.0f));
        const QVector3D a = corner(side, triangle, 0);
        const QVector3D n = QVector3D::crossProduct(corner(side, triangle, 1) - a, corner(side, triangle, 2) - a);
        const QVector3D d = farPoint - nearPoint;
        // Solves for the share of d at which the ray meets the plane. The length of n cancels out,
        // so n is not normalized. The plane has no edges, so the caller must name the triangle the
        // ray really hits, and the ray must not run parallel to it.
        return nearPoint + d * (QVector3D::dotProduct(a - nearPoint, n) / QVector3D::dotProduct(d, n));
    }

    void click(int side, QPoint pixel, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Moves the pointer first, so the page sees it arrive before the press, as with a real
        // mouse.
        QTest::mouseMove(viewport(side), pixel);
        QTest::mouseClick(viewport(side), Qt::LeftButton, modifiers, pixel);
    }
    void drag(int side, QPoint from, QPoint to)
    {
        QTest::mouseMove(viewport(side), from);
        QTest::mousePress(viewport(side), Qt::LeftButton, Qt::NoModifier, from);
        // Moves to one third, two thirds and then exactly the target, so the page gets several
        // moves while the button is down.
        for (int step = 1; step <= 3; ++step)
            QTest::mouseMove(viewport(side), from + (to - from) * step / 3);
        QTest::mouseRelease(viewport(side), Qt::LeftButton, Qt::NoModifier, to);
    }
    void clickBar(const QString& text, int side)
    {
        // A dialog opened by the button runs inside the click below, so its answer must be
        // arranged before this helper is called.
        QAbstractButton* button = barButton(bar, text, side);
        ASSERT_NE(button, nullptr) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // One gesture can make more than one command: a symmetric drag adds two.
    int commandCount() const { return controller->undoStack()->count(); }
    QStringList labelTexts(int side) const
    {
        QStringList texts;
        for (const Velm::VGLLabel& label : widget->side(side)->labels()->labels())
            texts << label.text;
        return texts;
    }
    // The triangle of the mesh whose corners are the mirror partners of t's.
    int partnerTriangle(int t) const
    {
        // Sets leave the corner order out of the comparison, since a mirrored triangle may start
        // at another corner or run the other way round. The result is -1 if no triangle has
        // exactly these three corners.
        std::set<int> wanted;
        for (int k = 0; k < 3; ++k)
            wanted.insert(baseTruth.mirrorOf[base.triangleVertexIndices[3 * t + k]]);
        for (int s = 0; s < base.triangleCount(); ++s) {
            const std::set<int> corners{base.triangleVertexIndices[3 * s], base.triangleVertexIndices[3 * s + 1],
                                        base.triangleVertexIndices[3 * s + 2]};
            if (corners == wanted)
                return s;
        }
        return -1;
    }
    // A triangle in the middle of the x > 0 half (mirroredHalfMesh builds that half first).
    int rightTriangle() const { return 8; }

    SettingsSandbox sandbox;
    SymmetryTestMeshes::PolygonArrays baseTruth;
    // In each pair, first is side 0 and second is side 1, in the order they were sent.
    QVector<QPair<Points, Points>> sent;
};

TEST_F(PointPage, ClickAddsThePointUnderTheCursorAsOneUndoableChange)
{
    buildPage(mirroredBase());
    const int t = rightTriangle();
    const QPoint pixel = triangleCentre(0, t);
    click(0, pixel);

    ASSERT_EQ(widget->points(0).size(), 1);
    EXPECT_EQ(widget->points(0)[0].triangleIndex, t);
    // The weights name the point on the surface under the cursor.
    expectNear(positions(0)[0], rayOnTrianglePlane(0, pixel, t));
    EXPECT_TRUE(widget->points(1).isEmpty());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].first, widget->points(0));
    EXPECT_TRUE(sent[0].second.isEmpty());
    EXPECT_EQ(commandCount(), 1);
    EXPECT_EQ(labelTexts(0), QStringList{"0"});

    const QImage image = widget->side(0)->viewport()->grabFramebuffer();
    saveScreenshot(image, "point-page-one-point");
    // Asks only for some white near the point, so the exact shape and smoothing of the ring do not
    // matter.
    EXPECT_GT(pixelsNear(image, pixel, Qt::white), 0) << "no marker ring at the point";

    controller->onUndo();
    EXPECT_TRUE(widget->points(0).isEmpty());
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[1].first.isEmpty());
    EXPECT_TRUE(labelTexts(0).isEmpty());
    controller->onRedo();
    EXPECT_EQ(widget->points(0).size(), 1);
    // Nothing more to redo: the lists are sent all the same.
    controller->onRedo();
    // Undo and redo send the lists as well: one message from the click, one from the undo and one
    // from each of the two redos.
    EXPECT_EQ(sent.size(), 4);
    EXPECT_EQ(commandCount(), 1);
}

TEST_F(PointPage, ClickBesideTheMeshAddsNothing)
{
    buildPage(mirroredBase());
    click(0, QPoint(3, 3));
    click(1, QPoint(3, 3));
    // A miss must leave no message and no command, or the user would later undo a step that did
    // nothing.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(commandCount(), 0);
}

TEST_F(PointPage, SidesKeepTheirOwnListsInTheirOwnOrder)
{
    buildPage(mirroredBase());
    click(1, triangleCentre(1, 4));
    click(0, triangleCentre(0, rightTriangle()));
    // Side 0 was clicked in between, yet this point still becomes number 1 on its own side.
    click(1, triangleCentre(1, 10));
    ASSERT_EQ(sent.size(), 3);
    // Unequal counts are sent as they are.
    EXPECT_EQ(sent[2].first.size(), 1);
    ASSERT_EQ(sent[2].second.size(), 2);
    EXPECT_EQ(sent[2].second[0].triangleIndex, 4);
    EXPECT_EQ(sent[2].second[1].triangleIndex, 10);
    EXPECT_EQ(labelTexts(1), QStringList({"0", "1"}));
    // True with one point against two, so equal counts are not needed.
    EXPECT_TRUE(controller->onHaveSetPoints());
}

TEST_F(PointPage, MirrorTwinIsAddedWithThePointAndRemovedWithIt)
{
    buildPage(mirroredBase());
    clickBar(">X<", 0);
    click(0, triangleCentre(0, rightTriangle()));
    ASSERT_EQ(widget->points(0).size(), 2);
    // The twin stands directly after its point in the list.
    EXPECT_EQ(widget->points(0)[1].triangleIndex, partnerTriangle(rightTriangle()));
    expectNear(positions(0)[1], mirroredX(positions(0)[0]));
    // Point and twin arrive in a single command, so they share one undo step.
    EXPECT_EQ(commandCount(), 1);

    // Ctrl+click on the twin removes both.
    click(0, pixelOf(0, positions(0)[1]), Qt::ControlModifier);
    EXPECT_TRUE(widget->points(0).isEmpty());
    EXPECT_EQ(commandCount(), 2);
}

TEST_F(PointPage, ModifiedClicksOnAPointOnlyNavigate)
{
    buildPage(mirroredBase());
    click(0, triangleCentre(0, rightTriangle()));
    const Points before = widget->points(0);
    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::AltModifier})
        click(0, pixelOf(0, positions(0)[0]), modifier);
    EXPECT_EQ(widget->points(0), before);
    // Ctrl+click beside every point adds nothing either.
    click(0, triangleCentre(0, 0), Qt::ControlModifier);
    EXPECT_EQ(widget->points(0), before);
    // The one command comes from the first click; the clicks with a modifier key left no empty
    // steps.
    EXPECT_EQ(commandCount(), 1);
}

TEST_F(PointPage, SymmetricDragMovesPointAndTwinInTwoUndoSteps)
{
    buildPage(mirroredBase());
    clickBar(">X<", 0);
    click(0, triangleCentre(0, rightTriangle()));
    // Taken before the drag, because the undos below are compared with these positions.
    const QVector<QVector3D> start = positions(0);
    const int target = rightTriangle() + 4;
    const QPoint to = triangleCentre(0, target);
    drag(0, pixelOf(0, start[0]), to);

    ASSERT_EQ(widget->points(0).size(), 2);
    // Uses the plane of the triangle the point ended on, read back from the list, so the check
    // does not depend on which side of an edge the pixel fell.
    expectNear(positions(0)[0], rayOnTrianglePlane(0, to, widget->points(0)[0].triangleIndex));
    expectNear(positions(0)[1], mirroredX(positions(0)[0]));
    // One command comes from the click and two from the drag, for the point and for its twin.
    EXPECT_EQ(commandCount(), 3);

    // The twin's move is the later command, so the first undo puts the twin back while the point
    // stays at its new place. The second undo then returns the point.
    controller->onUndo();
    expectNear(positions(0)[1], start[1]);
    expectNear(positions(0)[0], rayOnTrianglePlane(0, to, widget->points(0)[0].triangleIndex));
    controller->onUndo();
    expectNear(positions(0)[0], start[0]);
    expectNear(positions(0)[1], start[1]);
}

TEST_F(PointPage, DragOffTheMeshHidesTheMoveMarkerAndCancels)
{
    buildPage(mirroredBase());
    click(0, triangleCentre(0, rightTriangle()));
    const Points before = widget->points(0);
    Points asked;
    // Records each point for which the page asks a world position during the drag.
    QObject::connect(widget.get(), &VelmPlugin::PluginPointCorrespondenceWidget::widgetPointToWorldSpace,
                     [&](VPointOnTriangle point, int) { asked << point; });

    const QPoint from = pixelOf(0, positions(0)[0]);
    // Sends the steps one by one instead of calling drag(), so the markers can be checked while
    // the button is still down.
    QTest::mouseMove(viewport(0), from);
    QTest::mousePress(viewport(0), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport(0), triangleCentre(0, rightTriangle() + 2));
    EXPECT_TRUE(widget->side(0)->moveMarker()->isVisible());
    EXPECT_EQ(widget->side(0)->pointMarkers()->count(), 0); // the dragged point leaves the markers
    QTest::mouseMove(viewport(0), QPoint(3, 3));
    EXPECT_FALSE(widget->side(0)->moveMarker()->isVisible());
    QTest::mouseRelease(viewport(0), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));

    // Index -1 stands for no triangle, which has no corners to compute a position from.
    for (const VPointOnTriangle& point : asked)
        EXPECT_NE(point.triangleIndex, -1) << "a position was asked for no triangle";
    // The loop above would also pass on an empty list, so this makes sure that something was
    // asked.
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(widget->points(0), before);
    // The cancelled drag adds no command; the one counted here is the click that placed the point.
    EXPECT_EQ(commandCount(), 1);
    EXPECT_EQ(widget->side(0)->pointMarkers()->count(), 1);
    EXPECT_EQ(labelTexts(0), QStringList{"0"});
}

TEST_F(PointPage, PressAndReleaseOnAPointChangesNothing)
{
    buildPage(mirroredBase());
    click(0, triangleCentre(0, rightTriangle()));
    const Points before = widget->points(0);
    // With no move between press and release, the point stays where it is. This must neither count
    // as a drag nor place a second point on top of the first.
    click(0, pixelOf(0, positions(0)[0]));
    EXPECT_EQ(widget->points(0), before);
    EXPECT_EQ(commandCount(), 1);
}

TEST_F(PointPage, LabelsNumberThePointsAndSkipTheDraggedOne)
{
    buildPage(mirroredBase());
    for (int t : {0, 4, 8, 12, 16})
        click(0, triangleCentre(0, t));
    ASSERT_EQ(widget->points(0).size(), 5);
    EXPECT_EQ(labelTexts(0), QStringList({"0", "1", "2", "3", "4"}));

    const QPoint from = pixelOf(0, positions(0)[2]);
    QTest::mouseMove(viewport(0), from);
    QTest::mousePress(viewport(0), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport(0), from + QPoint(6, 0));
    // The dragged point loses its label, but the others keep their numbers, so a gap stays at 2
    // during the drag.
    EXPECT_EQ(labelTexts(0), QStringList({"0", "1", "3", "4"}));
    QTest::mouseRelease(viewport(0), Qt::LeftButton, Qt::NoModifier, from + QPoint(6, 0));

    click(0, pixelOf(0, positions(0)[1]), Qt::ControlModifier);
    // A removal does close the gap: the former points 2, 3 and 4 are now 1, 2 and 3.
    EXPECT_EQ(labelTexts(0), QStringList({"0", "1", "2", "3"}));
}

TEST_F(PointPage, TopologicalTwinFollowsTheConnectivityOfABentMesh)
{
    SymmetryTestMeshes::PolygonArrays bent = mirroredBase();
    // mirrorOf is still used after this call, so bending may move vertices but must not reorder
    // them.
    SymmetryTestMeshes::bend(bent);
    buildPage(bent);
    // Both spies are set up before the click, because the search can start and finish within it.
    QSignalSpy started(widget.get(), &VelmPlugin::PluginPointCorrespondenceWidget::symmDetectStarted);
    QSignalSpy finished(widget.get(), &VelmPlugin::PluginPointCorrespondenceWidget::symmDetectFinished);
    // An unexpected box is closed and listed here, so the test fails with its text instead of
    // hanging.
    ModalLog boxes;
    clickBar(">P<", 0);
    EXPECT_EQ(started.count(), 1);
    // A small mesh can be done before the click returns; until then the page is locked.
    if (finished.count() == 0) {
        EXPECT_FALSE(widget->isEnabled());
    }
    // wait() is reached only while the signal is still to come. It waits for a further signal, so
    // after the last one it would run into the 20 second timeout.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    EXPECT_TRUE(widget->isEnabled());
    EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.boxes.join("; ").toStdString();

    const int t = rightTriangle();
    click(0, triangleCentre(0, t));
    ASSERT_EQ(widget->points(0).size(), 2);
    const VPointOnTriangle hit = widget->points(0)[0];
    const VPointOnTriangle twin = widget->points(0)[1];
    // The partner is found through its corner vertices, not through positions, so the bend does
    // not affect this check.
    EXPECT_EQ(twin.triangleIndex, partnerTriangle(t));
    // The weights travel to the partner corners.
    const auto& tri = base.triangleVertexIndices;
    const auto& v = base.vertices;
    const auto& m = baseTruth.mirrorOf;
    // The weights u, v and 1 - u - v belong to the first, second and third corner of t. Each is
    // applied to that corner's mirror partner, so the order of corners within the twin triangle
    // does not matter.
    const QVector3D carried =
        hit.u * v[m[tri[3 * t]]] + hit.v * v[m[tri[3 * t + 1]]] + (1 - hit.u - hit.v) * v[m[tri[3 * t + 2]]];
    expectNear(positions(0)[1], carried, 1e-2f);
    // And the bent halves are no mirror images in space.
    EXPECT_GT((positions(0)[1] - mirroredX(positions(0)[0])).length(), 0.1f);
}

TEST_F(PointPage, TopologicalChoiceOnAnOddPolygonCountFallsBackToNone)
{
    buildPage(mirroredBase());
    ModalLog boxes;
    clickBar(">P<", 1); // the scan is a 3 x 3 grid: nine polygons
    ASSERT_EQ(boxes.boxes.size(), 1);
    // The part between the two bars is the box's main text, which is empty here; the message is
    // the informative text.
    EXPECT_EQ(boxes.boxes[0], QString("Symmetry computation||Mesh is composed of uneven number of polygons.\n"
                                      "Topology-based symmetry cannot be established.\n"));
    // Button and side both have to fall back, or the bar would show a choice the view does not
    // use.
    EXPECT_FALSE(barButton(bar, ">P<", 1)->isChecked());
    EXPECT_EQ(widget->side(1)->symmetryMode(), 0);
}

TEST_F(PointPage, LargeMeshAsksOnceBeforeTheTopologicalSearch)
{
    const QString question = "Symmetry computation|Please only continue if you know in advance that the "
                             "topology of the model is symmetrical.|Otherwise, the computation will take a "
                             "very long time trying to find symmetry.\n";
    const QString odd = "Symmetry computation||Mesh is composed of uneven number of polygons.\n"
                        "Topology-based symmetry cannot be established.\n";
    const QString notFound = "Symmetry computation||Topological symmetry has not been detected.\n";
    enum Answer
    {
        Cancel,
        CancelAndDontShowAgain,
        Continue
    };
    struct Case
    {
        int vertexCount;
        Answer answer;
        // Boxes from the first click on >P<, in the order they open; secondBoxes holds those of
        // the click after it.
        QStringList firstBoxes;
        bool stored; // "showSymmetryWarning" afterwards
        QStringList secondBoxes;
    };
    // A search that ran once answers "not found" from then on.
    const Case cases[] = {
        {100000, Cancel, {odd}, true, {notFound}},
        {100001, CancelAndDontShowAgain, {question}, false, {odd}},
        {100001, Continue, {question, odd}, true, {notFound}},
    };
    // 100000 vertices do not bring up the question: the search runs at once and finds nine
    // polygons, an odd number. 100001 do. Cancelling with the box ticked skips the search, so the
    // second click runs it for the first time, without asking. Continuing runs it on the first
    // click, so the second only reports that nothing was found.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertexCount << " answer " << c.answer);
        // Removes what the case before stored; otherwise the tick of the second case would silence
        // the question in the third.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Pelorin", "Orlim123").clear();
        // Unused vertices make the count; nine polygons end any search at once.
        GeometryStack2::GeomStackTriangulated grid = GLTest::gridMesh(3, 1.0f, [](float, float) { return 0.0f; });
        QVector<QVector3D> vertices = grid.vertices;
        // The grid's vertices keep their places at the front and the polygons refer to them by
        // index, so the shape stays the same.
        vertices.resize(c.vertexCount);
        const GeometryStack2::GeomStackTriangulated big(vertices, grid.polygonVertexIndices, grid.polygonSizes,
                                                        grid.polygonStarts, {}, {}, {}, {}, {}, {}, {}, QString());
        // The test framework sets the fixture up once per test, but each case needs a new page,
        // because a search that ran once changes later answers.
        TearDown();
        SetUp();
        buildPage(mirroredBase(), big);
        {
            // Mirror symmetry never asks.
            ModalLog boxes;
            clickBar(">X<", 1);
            EXPECT_TRUE(boxes.boxes.isEmpty());
        }
        {
            // The block ends this log before the next one starts; two at a time would both try to
            // answer the same box.
            ModalLog boxes([&c](QMessageBox* box) {
                // Only the question carries a check box. Other boxes return here and are closed by
                // ModalLog.
                if (!box->checkBox())
                    return;
                // Ticked before the button is clicked, since that click closes the box.
                if (c.answer == CancelAndDontShowAgain)
                    box->checkBox()->setChecked(true);
                box->button(c.answer == Continue ? QMessageBox::Ok : QMessageBox::Cancel)->click();
            });
            clickBar(">P<", 1);
            EXPECT_EQ(boxes.boxes, c.firstBoxes);
        }
        // No case ends with topological symmetry: either the question was cancelled or the nine
        // polygons ended the search.
        EXPECT_FALSE(barButton(bar, ">P<", 1)->isChecked());
        // A missing entry reads as true, which means that the question is still wanted.
        EXPECT_EQ(VelmPlugin::openInstallationSettings()->value("showSymmetryWarning", true).toBool(), c.stored);
        // Told not to, or after one search on this side: no second question.
        ModalLog boxes;
        clickBar(">P<", 1);
        EXPECT_EQ(boxes.boxes, c.secondBoxes);
    }
}

TEST_F(PointPage, PointsFileRoundTripThroughTheBar)
{
    buildPage(mirroredBase());
    // Triangles beyond the scan's 18.
    click(0, triangleCentre(0, 20));
    click(0, triangleCentre(0, 27));
    const Points saved = widget->points(0);
    const QString file = QDir(sandbox.files.path()).filePath("base.txt");
    // Arranged before the click, because the file dialog is open only while the click is running.
    chooseFile(file);
    clickBar("Save", 0);
    Points read;
    QString error;
    // Reads the file directly, so the saved contents are checked apart from the page's own
    // loading.
    ASSERT_TRUE(Velm::loadPointsOnTriangles(file, read, error)) << error.toStdString();
    EXPECT_EQ(read, saved);

    // Into the scan they do not fit ...
    QString boxText;
    chooseFile(file, [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            boxText = box->informativeText();
    });
    clickBar("Load", 1);
    EXPECT_EQ(boxText, QString("Points don't match the current geometry\n"));
    EXPECT_TRUE(widget->points(1).isEmpty());
    // Both commands come from the two clicks; the refused load added none.
    EXPECT_EQ(commandCount(), 2);

    // ... back into the base mesh they replace the side as one undoable change.
    click(0, triangleCentre(0, 5));
    chooseFile(file);
    clickBar("Load", 0);
    EXPECT_EQ(widget->points(0), saved);
    // Three clicks and one accepted load. Undoing the load brings back the three points that were
    // there before it.
    EXPECT_EQ(commandCount(), 4);
    controller->onUndo();
    EXPECT_EQ(widget->points(0).size(), 3);
}

TEST_F(PointPage, LoadingChecksTrianglesAgainstTheMeshAndTheComponent)
{
    buildPage(mirroredBase());
    const QString file = QDir(sandbox.files.path()).filePath("points.txt");
    QString error;
    // Scan side: the triangle count is the bound.
    const int triangles = scan.triangleCount();
    // Indices start at 0: with 18 triangles, 18 is the first that does not exist and 17 the last
    // that loads.
    ASSERT_TRUE(Velm::savePointsOnTriangles(file, {{triangles, 0.2f, 0.2f}}, error));
    EXPECT_EQ(controller->loadPoints(file, 1), QString("Points don't match the current geometry"));
    ASSERT_TRUE(Velm::savePointsOnTriangles(file, {{triangles - 1, 0.2f, 0.2f}}, error));
    // An empty string means success; otherwise the text is the message for the user.
    EXPECT_EQ(controller->loadPoints(file, 1), QString());
    EXPECT_EQ(widget->points(1), (Points{{triangles - 1, 0.2f, 0.2f}}));
    EXPECT_EQ(controller->loadPoints("", 1), QString("File name is empty"));

    // Base side: before a component is chosen any triangle of the mesh loads;
    // afterwards only those of the component (the x >= 0 half, even polygons).
    const Points left{{9, 0.3f, 0.3f}};
    ASSERT_TRUE(Velm::savePointsOnTriangles(file, left, error));
    EXPECT_EQ(controller->loadPoints(file, 0), QString());
    // One flag per polygon, false to begin with; the loop then sets those of the chosen half.
    QVector<bool> rightHalf(base.polygonCount());
    for (int p = 0; p < rightHalf.size(); p += 2)
        rightHalf[p] = true;
    controller->setSelectedPolygons(rightHalf);
    // Side 0 still holds the point loaded above. It is removed here so that the empty list after
    // the refused load proves something.
    controller->clearPoints(0);
    EXPECT_EQ(controller->loadPoints(file, 0), QString("Points don't match the current geometry"));
    EXPECT_TRUE(widget->points(0).isEmpty());

    // Picking follows the component too.
    click(0, triangleCentre(0, 9));
    EXPECT_TRUE(widget->points(0).isEmpty());
    // Triangle 9 lies outside the component and took no point, while triangle 8 lies inside it and
    // still does.
    click(0, triangleCentre(0, rightTriangle()));
    EXPECT_EQ(widget->points(0).size(), 1);
}

TEST_F(PointPage, SavingAnEmptySideWritesNothing)
{
    buildPage(mirroredBase());
    const QString file = QDir(sandbox.files.path()).filePath("empty.txt");
    EXPECT_EQ(controller->savePoints(file, 1), QString("Invalid points"));
    // The side is empty here too, yet the answer is about the name, so the name is checked before
    // the points.
    EXPECT_EQ(controller->savePoints("", 1), QString("File name is empty"));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(PointPage, ResetAndFullClear)
{
    buildPage(mirroredBase());
    // Reset of an empty side is still a change of its own.
    clickBar("Reset", 1);
    EXPECT_EQ(commandCount(), 1);
    EXPECT_EQ(sent.size(), 1);

    click(0, triangleCentre(0, rightTriangle()));
    click(1, triangleCentre(1, 4));
    clickBar("Reset", 0);
    EXPECT_TRUE(widget->points(0).isEmpty());
    EXPECT_EQ(widget->points(1).size(), 1);
    controller->onUndo();
    EXPECT_EQ(widget->points(0).size(), 1);

    const int before = sent.size();
    controller->fullClearPoints();
    // Two messages go out, and only the last has to show both sides empty.
    EXPECT_EQ(sent.size(), before + 2);
    EXPECT_TRUE(sent.last().first.isEmpty() && sent.last().second.isEmpty());
    EXPECT_FALSE(controller->onHaveSetPoints());
    // Unlike Reset, the full clear empties the undo history as well, so the undo below has nothing
    // to bring back.
    EXPECT_EQ(commandCount(), 0);
    controller->onUndo();
    EXPECT_TRUE(widget->points(0).isEmpty());
    EXPECT_TRUE(widget->points(1).isEmpty());
}

TEST_F(PointPage, SyncViewsCopiesTheCameraToTheOtherSide)
{
    buildPage(mirroredBase());
    auto orbit = [this](int side) {
        // The right button orbits wherever it is pressed.
        const QPoint from(viewport(side)->width() / 2, viewport(side)->height() / 2);
        QTest::mousePress(viewport(side), Qt::RightButton, Qt::NoModifier, from);
        QTest::mouseMove(viewport(side), from + QPoint(40, 15));
        QTest::mouseRelease(viewport(side), Qt::RightButton, Qt::NoModifier, from + QPoint(40, 15));
    };
    // Taken from side 0 but compared with side 1 as well, since both views have only been fitted
    // so far.
    const QQuaternion start = camera(0)->rotation();
    orbit(1);
    EXPECT_NE(camera(1)->rotation(), start);
    // Syncing is off at first, so only the view under the mouse turns.
    EXPECT_EQ(camera(0)->rotation(), start);

    clickBar("Sync Views", 0);
    EXPECT_TRUE(widget->isSyncView());
    orbit(1);
    // Side 1 had already turned alone before syncing was switched on. Equal rotations therefore
    // show that the whole camera is copied, not just the latest turn.
    EXPECT_EQ(camera(0)->rotation(), camera(1)->rotation());
    EXPECT_EQ(camera(0)->translation(), camera(1)->translation());
    EXPECT_EQ(camera(0)->pivot(), camera(1)->pivot());
}

TEST_F(PointPage, HoverMarkersShowOverTheBareSurfaceOnly)
{
    buildPage(mirroredBase());
    const Velm::VGLPoints* hover = widget->side(0)->hoverMarkers();
    EXPECT_FALSE(hover->isVisible());
    QTest::mouseMove(viewport(0), triangleCentre(0, 2));
    EXPECT_TRUE(hover->isVisible());
    EXPECT_EQ(hover->count(), 1);
    QTest::mouseMove(viewport(0), QPoint(3, 3));
    EXPECT_FALSE(hover->isVisible());
    // Over a point the point's own marker is enough.
    click(0, triangleCentre(0, rightTriangle()));
    // The click left the cursor at about the point's own pixel. One pixel further makes this a
    // real move and is still close enough to count as over the point.
    QTest::mouseMove(viewport(0), pixelOf(0, positions(0)[0]) + QPoint(1, 0));
    EXPECT_FALSE(hover->isVisible());
    QTest::mouseMove(viewport(0), triangleCentre(0, 2));
    EXPECT_TRUE(hover->isVisible());
}

TEST_F(PointPage, EachSideTakesItsOwnDisplayFlagsAndTheScanIsGrey)
{
    buildPage(mirroredBase());
    PluginGLVisualParams params;
    // Base and scan get opposite values, and so do the two flags of each side, so mixing up sides
    // or flags fails a check below.
    params.setWireframeBase(false);
    params.setWireframeScan(true);
    params.setLightningBase(true);
    params.setLightningScan(false);
    widget->onVisualParamsChange(params);
    EXPECT_FALSE(widget->side(0)->meshDisplay()->wireframeVisible());
    EXPECT_TRUE(widget->side(1)->meshDisplay()->wireframeVisible());
    EXPECT_TRUE(widget->side(0)->meshDisplay()->lightingEnabled());
    EXPECT_FALSE(widget->side(1)->meshDisplay()->lightingEnabled());

    // Unlit, the scan shows its light grey as it is.
    const QImage scanImage = widget->side(1)->viewport()->grabFramebuffer();
    // Wireframe is on for the scan, so the sample comes from the middle of a triangle, away from
    // the lines along its edges.
    const QColor grey = scanImage.pixelColor(triangleCentre(1, 4));
    EXPECT_NEAR(grey.red(), 220, 6);
    EXPECT_NEAR(grey.green(), 220, 6);
    EXPECT_NEAR(grey.blue(), 220, 6);
    const QColor baseColor =
        widget->side(0)->viewport()->grabFramebuffer().pixelColor(triangleCentre(0, rightTriangle()));
    // The base is lit, so its brightness is not fixed. Grey is told by the channels lying close
    // together: red and green must both be less than 10 away from blue.
    const bool baseIsGrey =
        std::abs(baseColor.red() - baseColor.blue()) < 10 && std::abs(baseColor.green() - baseColor.blue()) < 10;
    EXPECT_FALSE(baseIsGrey) << "the base mesh keeps the display's own colour";
}

TEST_F(PointPage, Screenshot)
{
    buildPage(mirroredBase());
    clickBar(">X<", 0);
    click(0, triangleCentre(0, rightTriangle()));
    click(0, triangleCentre(0, 2));
    for (int t : {4, 8, 12})
        click(1, triangleCentre(1, t));
    // Leaves the cursor over a triangle without a point, so that the pictures are taken with the
    // pointer hovering over the scan.
    QTest::mouseMove(viewport(1), triangleCentre(1, 14));
    // Lets pending repaints finish before the pictures are taken.
    QCoreApplication::processEvents();
    saveScreenshot(widget->grab().toImage(), "point-page");
    saveScreenshot(widget->side(0)->viewport()->grabFramebuffer(), "point-page-base");
    saveScreenshot(widget->side(1)->viewport()->grabFramebuffer(), "point-page-scan");
    // Two clicks with mirror symmetry give four points, each followed by its twin, so the labels
    // run from 0 to 3.
    EXPECT_EQ(labelTexts(0), QStringList({"0", "1", "2", "3"}));
}

} // namespace
