// The picking context alone on a shown viewport, driven by QTest mouse events:
// the order and content of its signals for adding, removing and dragging
// points with mirror twins. A 4 x 4 grid over [-1, 1]^2 in the plane z = 0 is
// seen from +z with a 45 degree view; the mirror plane x = 0 runs through
// pixel column 50, and the grid covers about pixels 26 to 74 each way.
#include "PointPageTestSupport.h"

#include "gl/SurfacePicking.h"
#include "gl/VViewport.h"
#include "mesh/MeshComponents.h"
#include "modules/pointcorrespondence/VContextSelectPointOnTriangle2ZBrush.h"

#include <cmath>

using PointPageTest::expectNear;
using PointPageTest::mirroredX;
using Velm::VContextSelectPointOnTriangle2ZBrush;
using Velm::VPointOnTriangle;

namespace {

// The odd width puts the centre of pixel 50 exactly on the axis: 50.5 * 2 / 101 - 1 = 0. Column c
// therefore has its mirror image in column 100 - c.
const QSize kSize(101, 101);

// Where the ray through a pixel meets the plane z = 0.
QVector3D onPlane(QPoint pixel)
{
    // Half the height seen at distance 5 under a 45 degree view, about 2.071; it must agree with
    // the fixture's camera. Pixel centres are scaled to -1 to 1 first, with y turned over because
    // rows count downwards. Pixel (70, 40) gives (0.396, 0.198) and so the point (0.820, 0.410,
    // 0).
    const double t = std::tan(22.5 * M_PI / 180.0) * 5.0;
    const double x = (pixel.x() + 0.5) * 2.0 / kSize.width() - 1.0;
    const double y = 1.0 - (pixel.y() + 0.5) * 2.0 / kSize.height();
    return QVector3D(float(x * t), float(y * t), 0.0f);
}

// Turns the context's signals into lines of text, so that a test can compare a whole sequence at
// once, order included. Tests clear the log after placing their points, which leaves only the
// signals of the gesture under test.
class PickingContext : public GLTest::Fixture
{
protected:
    void SetUp() override
    {
        GLTest::Fixture::SetUp();
        // A skip in the base SetUp returns only from that call, so it has to be asked for here.
        // Viewport and context then stay null, which the resets in TearDown accept.
        if (IsSkipped())
            return;
        viewport = std::make_unique<Velm::VViewport>(&camera);
        viewport->resize(kSize);
        viewport->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewport.get()));
        context = std::make_unique<VContextSelectPointOnTriangle2ZBrush>(mesh.vertices, mesh.triangleVertexIndices,
                                                                         QMatrix4x4(), viewport.get(), &camera);
        context->initSymmetry(
            GeometryStack2::buildVertexPolygons(mesh.polygonVertexIndices, mesh.polygonStarts, mesh.vertices.size()),
            &mesh);
        context->setSymmetryAxis(0);
        using C = VContextSelectPointOnTriangle2ZBrush;
        QObject::connect(context.get(), &C::pointsChanged, [this] { log << "changed"; });
        QObject::connect(context.get(), &C::pointMoveStarted,
                         [this](int i, int twin) { log << QString("started %1 %2").arg(i).arg(twin); });
        QObject::connect(context.get(), &C::pointMoved, [this](int i, VPointOnTriangle p) {
            // A negative triangle index means that the point has left the surface.
            log << QString("moved %1%2").arg(i).arg(p.triangleIndex < 0 ? " off" : "");
            moves << p;
        });
        QObject::connect(context.get(), &C::pointMoveFinished, [this](int i, VPointOnTriangle p) {
            log << QString("finished %1").arg(i);
            finishes << p;
        });
        QObject::connect(context.get(), &C::pointMoveCanceled, [this](int i) { log << QString("canceled %1").arg(i); });
    }
    void TearDown() override
    {
        // The context was given the viewport's raw pointer, so it goes first.
        context.reset();
        viewport.reset();
        GLTest::Fixture::TearDown();
    }

    void mirror(bool on) { context->detectSymmetry(on ? 1 : 0); }
    QVector3D position(const VPointOnTriangle& p) const
    {
        return p.position(mesh.vertices, mesh.triangleVertexIndices);
    }
    QVector<QVector3D> positions() const { return context->pointPositions(); }
    // Press and release come at the same pixel, so a click on an existing point is a drag that
    // never moved.
    void click(QPoint pixel, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseMove(viewport.get(), pixel);
        QTest::mouseClick(viewport.get(), Qt::LeftButton, modifiers, pixel);
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mouseMove(viewport.get(), from);
        QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(viewport.get(), to);
        QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::NoModifier, to);
    }

    // Mesh and camera are declared ahead of the viewport and the context, which receive their
    // addresses, and so are destroyed after them.
    GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(4, 1.0f, [](float, float) { return 0.0f; });
    Velm::VCamera3D camera{45, QVector3D(0, 0, 5), QVector3D(), 1, 0.01f, 100.0f};
    std::unique_ptr<Velm::VViewport> viewport;
    std::unique_ptr<VContextSelectPointOnTriangle2ZBrush> context;
    QStringList log;
    QVector<VPointOnTriangle> moves, finishes;
};

TEST_F(PickingContext, ClickAddsTheHitThenItsMirrorTwinInOneChange)
{
    mirror(true);
    click(QPoint(70, 40));
    EXPECT_EQ(log, QStringList{"changed"});
    ASSERT_EQ(context->pointCount(), 2);
    expectNear(positions()[0], onPlane(QPoint(70, 40)));
    expectNear(positions()[1], mirroredX(onPlane(QPoint(70, 40))));

    // On the mirror plane the twin is the point itself, added a second time.
    log.clear();
    click(QPoint(50, 66));
    EXPECT_EQ(log, QStringList{"changed"});
    ASSERT_EQ(context->pointCount(), 4);
    expectNear(positions()[2], onPlane(QPoint(50, 66)));
    expectNear(positions()[3], positions()[2], 1e-3f);
}

TEST_F(PickingContext, DragWithATwinReportsPairsAndFinishesTheGrabbedPointFirst)
{
    mirror(true);
    click(QPoint(70, 40));
    log.clear();
    drag(QPoint(70, 40), QPoint(66, 34));
    EXPECT_EQ(log, QStringList({"started 0 1", "moved 0", "moved 1", "finished 0", "finished 1"}));
    ASSERT_EQ(finishes.size(), 2);
    expectNear(position(finishes[0]), onPlane(QPoint(66, 34)));
    expectNear(position(finishes[1]), mirroredX(onPlane(QPoint(66, 34))));
    // The context leaves its list to the view.
    expectNear(positions()[0], onPlane(QPoint(70, 40)));
}

TEST_F(PickingContext, TwinStepsAreReportedEvenWithoutAnExistingTwin)
{
    click(QPoint(70, 40)); // symmetry still off: no twin placed
    mirror(true);
    log.clear();
    drag(QPoint(70, 40), QPoint(62, 45));
    // The missing twin is given as -1. Its mirrored position is still reported during the move,
    // but no finish follows for it.
    EXPECT_EQ(log, QStringList({"started 0 -1", "moved 0", "moved -1", "finished 0"}));
}

TEST_F(PickingContext, PointOnTheMirrorPlaneIsItsOwnTwinAndEndsMirrored)
{
    // Placed while symmetry is off, so that a single point exists; with symmetry on, this click
    // would have added two at the same place.
    click(QPoint(50, 30));
    mirror(true);
    log.clear();
    drag(QPoint(50, 30), QPoint(65, 30));
    EXPECT_EQ(log, QStringList({"started 0 0", "moved 0", "moved 0", "finished 0", "finished 0"}));
    ASSERT_EQ(finishes.size(), 2);
    expectNear(position(finishes[0]), onPlane(QPoint(65, 30)));
    // The second report wins in the view: the mirror image of the drop.
    expectNear(position(finishes[1]), mirroredX(onPlane(QPoint(65, 30))));
}

TEST_F(PickingContext, DragOffTheSurfaceOrWithoutMovingIsCancelled)
{
    mirror(true);
    click(QPoint(70, 40));
    log.clear();
    // Pixel (100, 100) meets the plane near (2.05, -2.05), beyond the grid's edge at 1.
    drag(QPoint(70, 40), QPoint(100, 100)); // off the grid
    EXPECT_EQ(log, QStringList({"started 0 1", "moved 0 off", "moved 1 off", "canceled 0", "canceled 1"}));
    log.clear();
    // Pressing on an existing point grabs it instead of adding one, so the count stays at 2 and no
    // "changed" is logged.
    click(QPoint(70, 40));
    EXPECT_EQ(log, QStringList({"started 0 1", "canceled 0", "canceled 1"}));
    EXPECT_EQ(context->pointCount(), 2);
}

TEST_F(PickingContext, CtrlClickRemovesThePointAndTheOneAtItsTwinPosition)
{
    mirror(true);
    click(QPoint(70, 40));
    click(QPoint(60, 65));
    ASSERT_EQ(context->pointCount(), 4);
    log.clear();
    // Ctrl+click on the twin of the first pair.
    click(QPoint(30, 40), Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"changed"});
    ASSERT_EQ(context->pointCount(), 2);
    // The first pair held indices 0 and 1, so its removal moves the second pair down to them.
    expectNear(positions()[0], onPlane(QPoint(60, 65)));
}

TEST_F(PickingContext, DisabledContextOnlyNavigates)
{
    context->setEnabled(false);
    click(QPoint(70, 40));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(context->pointCount(), 0);
    context->setEnabled(true);
    // Symmetry was not switched on here, so one click adds one point.
    click(QPoint(70, 40));
    EXPECT_EQ(context->pointCount(), 1);
}

} // namespace
