// The wrapping page as a user meets it: points handed over by the point page,
// the alignment buttons, a preset loaded through Preferences, "Start Wrapping"
// on the worker thread with its live updates and progress, and what the page
// sends on. The final shape is checked against a headless run of the worker
// with the same inputs, the alignment against the transform the scan was
// made with.
#include "WrappingPageTestSupport.h"

#include "exchange/ExchangeWrapping.h"
#include "gl/HGLGeom.h"
#include "gl/VGLDataStandard.h"
#include "gl/VGLDots.h"
#include "gl/VGLPoints.h"
#include "gl/VGLTexBufferVector3D.h"
#include "mesh/IndexUtils.h"
#include "spatial/ClosestPointsOnMesh.h"
#include "tests/wrapping/ProgressRecorder.h"
#include "wrapping/WrappingWorker.h"

#include <QQuaternion>

#include <algorithm>
#include <cstring>

using namespace WrappingPageTest;
using Velm::VPointOnTriangle;

namespace {

// Four points spread over the sphere, at the same place of the same triangles
// on both meshes (the scan has the base mesh's triangles).
Points spreadPoints()
{
    return {VPointOnTriangle(0, 0.3f, 0.3f), VPointOnTriangle(23, 0.2f, 0.5f), VPointOnTriangle(47, 0.4f, 0.4f),
            VPointOnTriangle(71, 0.25f, 0.35f)};
}

QMatrix4x4 knownAlignment(bool rigid = true, bool scale = true)
{
    QMatrix4x4 m;
    if (rigid) {
        m.translate(0.3f, -0.2f, 0.1f);
        m.rotate(QQuaternion::fromAxisAndAngle(QVector3D(0, 1, 1).normalized(), 20.0f));
    }
    if (scale)
        m.scale(1.25f);
    return m;
}

WrapTest::Mesh sphere()
{
    return WrapTest::icosphere(1);
}

// The sphere moved by the known alignment, stretched first when asked to.
WrapTest::Mesh alignedScan(bool stretched)
{
    const QMatrix4x4 alignment = knownAlignment();
    return WrapTest::mapped(
        sphere(), [&](const QVector3D& v) { return alignment.map(stretched ? v * QVector3D(1.15f, 1.0f, 0.9f) : v); });
}

const char* const kQuickPreset = "[wrappingSettings]\nSubdivisions=2\nICP_iterations=2\nOptimization_iterations=5\n"
                                 "Max_optimization_iterations=10\nSampling_final=0.2\n";

void expectNearMap(const QMatrix4x4& actual, const QMatrix4x4& expected, const QVector<QVector3D>& points)
{
    for (const QVector3D& p : points)
        PointPageTest::expectNear(actual.map(p), expected.map(p), 1e-4f);
}

// Runs `look` before every queued call delivered to `target`.
class QtEventWatch : public QObject
{
public:
    QtEventWatch(QObject* target, std::function<void()> look) : m_look(std::move(look))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            m_look();
        return false;
    }

private:
    std::function<void()> m_look;
};

class WrappingPage : public Page
{
protected:
    QString writeFile(const QString& name, const QByteArray& text)
    {
        return writeTextFile(sandbox.files.path(), name, text);
    }
    void buildSpheres(bool stretched = true)
    {
        build(triangleMesh(sphere()), triangleMesh(alignedScan(stretched)), spreadPoints(), spreadPoints());
    }
    // A quick preset loaded through Preferences, both alignment buttons on, one wrapping.
    void wrapOnce(MessageBoxes& boxes)
    {
        loadPreset(writeFile("quick.ini", kQuickPreset));
        click("Rigid Alignment");
        click("Match Scale");
        ASSERT_TRUE(wrap());
        ASSERT_EQ(boxes.shown.value(0), "Orlim|Wrapping process is finished!");
    }
};

TEST_F(WrappingPage, RunOnItsThreadEqualsAHeadlessRunOfTheSameInputs)
{
    WrapTest::QuietDebug quiet;
    buildSpheres();
    // A preset written by hand with plain decimals.
    loadPreset(writeFile("quick.ini", kQuickPreset));
    Wrapping::WrappingParameters quick;
    quick.nSubdivisions = 2;
    quick.nICPIterations = 2;
    quick.nUsualLevMarIters = 5;
    quick.nEndLevMarIters = 10;
    quick.samplingMinMultiplier = 0.2f;
    EXPECT_EQ(controller->parameters(), quick);
    click("Rigid Alignment");
    click("Match Scale");
    const QMatrix4x4 alignment = controller->transform();
    EXPECT_EQ(widget->transform(), alignment);

    MessageBoxes boxes;
    ProgressRecorder progress;
    sent.clear();
    int mostNodes = 0;
    // The live preview: graph nodes appear in the view while the worker runs.
    // Each of the worker's reports reaches the controller as its own queued
    // call; the view is looked at before each one is handled.
    QtEventWatch watch(controller.get(), [&] { mostNodes = std::max(mostNodes, widget->nodes()->count()); });
    ASSERT_TRUE(wrap());
    const QVector<ProgressRecord> records = progress.all();

    EXPECT_EQ(events, (QStringList{"started", "finish"}));
    EXPECT_EQ(boxes.shown, QStringList{"Orlim|Wrapping process is finished!"});
    EXPECT_GT(mostNodes, 0);
    PointPageTest::saveScreenshot(widget->grab().toImage(), "wrapping-page-wrapped");

    // The worker run headless, on this thread, with the inputs the page hands over.
    const QVector<QVector3D> points3D =
        Velm::pointsOnTrianglesToPositions(spreadPoints(), base.vertices, base.triangleVertexIndices);
    Velm::WrappingWorker worker(base.vertices, base.triangleVertexIndices, alignment, scan.vertices, scan.normals,
                                QMatrix4x4(), scan.triangleVertexIndices,
                                SBVH::closestPointsOnMesh(points3D, base.vertices, base.triangleVertexIndices),
                                spreadPoints(), QVector<char>(base.vertices.size(), 0), quick, 1.0f);
    QVector<QVector3D> headless;
    QObject::connect(&worker, &Velm::WrappingWorker::finished, [&](QVector<QVector3D> v) { headless = v; });
    worker.start();
    ASSERT_EQ(headless.size(), base.vertices.size()) << worker.errorMessage().toStdString();
    EXPECT_NE(headless, base.vertices);

    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].vertices, headless);
    EXPECT_EQ(sent[0].transform, alignment);
    EXPECT_EQ(controller->verticesWrapped(), headless);
    EXPECT_EQ(widget->nodes()->count(), 0);

    // Progress: graph building, then the fitting level by level (the text
    // before the colon; the step within the level follows it), each closed.
    QStringList ranges;
    QStringList levels;
    for (const ProgressRecord& r : records) {
        const QString level = r.text.section(':', 0, 0);
        if (r.kind == ProgressRecord::Range)
            ranges << r.text;
        else if (r.kind == ProgressRecord::Finished)
            ranges << "finished";
        else if (levels.isEmpty() || levels.last() != level)
            levels << level;
    }
    EXPECT_EQ(ranges, (QStringList{"Building nodes", "finished", "Wrapping", "finished"}));
    EXPECT_TRUE(levels.contains("Wrapping (subdivision 1 of 2)")) << levels.join(", ").toStdString();
    EXPECT_LT(levels.indexOf("Wrapping (subdivision 1 of 2)"), levels.indexOf("Wrapping (subdivision 2 of 2)"));

    // The page is usable again.
    EXPECT_TRUE(button("Start Wrapping")->isEnabled());
    EXPECT_TRUE(button("Rigid Alignment")->isEnabled());
}

TEST_F(WrappingPage, AlignmentButtonsFitTheTransformTheScanWasMadeWith)
{
    buildSpheres(false);
    const QVector<QVector3D> probe = base.vertices.mid(0, 12);
    struct Step
    {
        const char* click;
        QMatrix4x4 expected;
    };
    const Step steps[] = {
        {"Rigid Alignment", knownAlignment(true, false)}, // the fit of a scaled scan without scaling
        {"Match Scale", knownAlignment(true, true)},
        {"Rigid Alignment", knownAlignment(false, true)}, // scale alone: s p
        {"Match Scale", QMatrix4x4()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        const int before = sent.size();
        click(step.click);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.last().vertices, base.vertices); // nothing wrapped yet
        if (QString(step.click) == "Rigid Alignment" && step.expected == knownAlignment(true, false)) {
            // Rigid alone: the rotation and the centroid offset of the scaled points.
            const QVector<QVector3D> pts =
                Velm::pointsOnTrianglesToPositions(spreadPoints(), base.vertices, base.triangleVertexIndices);
            QVector3D baseCentre, scanCentre;
            for (const QVector3D& p : pts) {
                baseCentre += p / pts.size();
                scanCentre += knownAlignment().map(p) / pts.size();
            }
            const QQuaternion q = QQuaternion::fromAxisAndAngle(QVector3D(0, 1, 1).normalized(), 20.0f);
            QMatrix4x4 expected;
            expected.translate(scanCentre - q.rotatedVector(baseCentre));
            expected.rotate(q);
            expectNearMap(sent.last().transform, expected, probe);
        } else {
            expectNearMap(sent.last().transform, step.expected, probe);
        }
        EXPECT_EQ(widget->transform(), sent.last().transform);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WrappingPage, PointsThatCannotAlignAreRefusedWithAMessage)
{
    const Points same(3, VPointOnTriangle(5, 0.3f, 0.3f));
    build(triangleMesh(sphere()), triangleMesh(alignedScan(false)), same, spreadPoints().mid(0, 3));
    click("Match Scale");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().transform.isIdentity());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("do not lie on one line")) << errors[0].toStdString();
}

TEST_F(WrappingPage, ControlsFollowThePointsAndTheAvailabilityOfWrapping)
{
    buildSpheres();
    const Points four = spreadPoints();
    struct Case
    {
        const char* name;
        Points floating, fixed;
        bool start, align;
    };
    const Case cases[] = {
        {"no points", {}, {}, true, false},
        {"two pairs", four.mid(0, 2), four.mid(0, 2), true, false},
        {"three pairs", four.mid(0, 3), four.mid(0, 3), true, true},
        {"three and four", four.mid(0, 3), four, false, false},
        {"a point off its mesh", {VPointOnTriangle(9999, 0.3f, 0.3f)}, four.mid(0, 1), false, false},
        {"four pairs again", four, four, true, true},
    };
    for (const Case& c : cases) {
        controller->updatePointsOnTr(c.floating, c.fixed);
        EXPECT_EQ(button("Start Wrapping")->isEnabled(), c.start) << c.name;
        EXPECT_EQ(button("Preferences")->isEnabled(), c.start) << c.name;
        EXPECT_EQ(button("Rigid Alignment")->isEnabled(), c.align) << c.name;
        EXPECT_EQ(button("Match Scale")->isEnabled(), c.align) << c.name;
    }

    // Unequal lists: the message reaches the error row when the page is entered.
    controller->updatePointsOnTr(four.mid(0, 3), four);
    errors.clear();
    emit widget->enter();
    EXPECT_EQ(errors, QStringList{"Point Correspondence step should contain equal number of points."});

    // Meshes that do not overlap: no later point edit lifts the guard.
    controller->updatePointsOnTr(four, four);
    controller->setZuveAvailable(false);
    controller->updatePointsOnTr(four.mid(0, 3), four.mid(0, 3));
    EXPECT_FALSE(button("Start Wrapping")->isEnabled());
    EXPECT_FALSE(button("Rigid Alignment")->isEnabled());
    click("Start Wrapping");
    EXPECT_TRUE(events.isEmpty());
    controller->setZuveAvailable(true);
    EXPECT_TRUE(button("Start Wrapping")->isEnabled());
    EXPECT_TRUE(button("Rigid Alignment")->isEnabled());
}

TEST_F(WrappingPage, FailedWrappingShowsItsErrorAndKeepsThePreviousResult)
{
    WrapTest::QuietDebug quiet;
    buildSpheres();
    MessageBoxes boxes;
    wrapOnce(boxes);
    const QVector<QVector3D> result = controller->verticesWrapped();
    ASSERT_NE(result, base.vertices);

    // Sampling radii the wrapping refuses (initial below final).
    loadPreset(writeFile("refused.ini", "[wrappingSettings]\nSampling_initial=0.1\nSampling_final=1\n"));
    const int sentBefore = sent.size();
    ASSERT_TRUE(wrap());
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_TRUE(boxes.shown[1].startsWith("Orlim - Critical error|")) << boxes.shown[1].toStdString();
    EXPECT_TRUE(boxes.shown[1].contains("sampling radii")) << boxes.shown[1].toStdString();
    EXPECT_EQ(controller->verticesWrapped(), result);
    EXPECT_EQ(sent.size(), sentBefore);
    EXPECT_EQ(events, (QStringList{"started", "finish", "started", "finish"}));
    EXPECT_TRUE(button("Start Wrapping")->isEnabled());
    // The next alignment still carries the kept result.
    emit widget->enter();
    ASSERT_EQ(sent.size(), sentBefore + 2);
    EXPECT_EQ(sent.last().vertices, result);
}

TEST_F(WrappingPage, ChangedAlignmentDiscardsTheResultMadeUnderTheOldOne)
{
    WrapTest::QuietDebug quiet;
    buildSpheres();
    MessageBoxes boxes;
    wrapOnce(boxes);
    const QVector<QVector3D> result = controller->verticesWrapped();
    const QMatrix4x4 alignment = controller->transform();

    // Entering the page again refits the same transform: the result stays.
    errors.clear();
    emit widget->enter();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().vertices, result);
    EXPECT_EQ(sent.last().transform, alignment);
    EXPECT_TRUE(errors.isEmpty());

    // Another transform: the unwrapped mesh goes out with it, and the user is told.
    click("Match Scale");
    EXPECT_NE(sent.last().transform, alignment);
    EXPECT_EQ(sent.last().vertices, base.vertices);
    EXPECT_EQ(controller->verticesWrapped(), base.vertices);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("discarded")) << errors[0].toStdString();
    // Back to the old transform: the discarded result does not come back.
    click("Match Scale");
    EXPECT_EQ(sent.last().vertices, base.vertices);
}

// New points make the result stale as a new alignment does: the unwrapped mesh goes out
// at once with the page's transform, and the page says why.
TEST_F(WrappingPage, ChangedPointsDiscardTheResultMadeWithTheOldOnes)
{
    WrapTest::QuietDebug quiet;
    struct Case
    {
        const char* name;
        Points floating, fixed;
    };
    Points moved = spreadPoints();
    moved[1].u += 0.1f;
    const Points added = spreadPoints() << VPointOnTriangle(60, 0.3f, 0.3f);
    const Case cases[] = {
        {"a point moved", moved, spreadPoints()},
        {"a pair added", added, added},
        {"a base-side point removed", spreadPoints().mid(0, 3), spreadPoints()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildSpheres();
        MessageBoxes boxes;
        ASSERT_NO_FATAL_FAILURE(wrapOnce(boxes));
        const QVector<QVector3D> result = controller->verticesWrapped();
        ASSERT_NE(result, base.vertices);
        const QMatrix4x4 alignment = controller->transform();

        // The same points again (the point page sends them on every undo, for one)
        // keep the result.
        errors.clear();
        const int sentBefore = sent.size();
        controller->updatePointsOnTr(spreadPoints(), spreadPoints());
        EXPECT_EQ(controller->verticesWrapped(), result);
        EXPECT_EQ(sent.size(), sentBefore);
        EXPECT_TRUE(errors.isEmpty());

        controller->updatePointsOnTr(c.floating, c.fixed);
        ASSERT_EQ(sent.size(), sentBefore + 1);
        EXPECT_EQ(sent.last().vertices, base.vertices);
        EXPECT_EQ(sent.last().transform, alignment);
        EXPECT_EQ(controller->verticesWrapped(), base.vertices);
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.last().startsWith("The points have changed: the wrapping result made with the previous "
                                             "points has been discarded. Start the wrapping again."))
            << errors.last().toStdString();
        // Told once: entering the page again shows only what still stands.
        errors.clear();
        emit widget->leave();
        emit widget->enter();
        for (const QString& e : errors)
            EXPECT_FALSE(e.contains("discarded")) << e.toStdString();
        controller.reset();
        widget.reset();
    }
}

TEST_F(WrappingPage, VerticesOutsideTheSelectionKeepTheirPositions)
{
    WrapTest::QuietDebug quiet;
    const GeometryStack2::GeomStackTriangulated sphereMesh = triangleMesh(sphere());
    // The upper half of the sphere is the component being wrapped.
    QVector<bool> selection(sphereMesh.polygonCount());
    for (int p = 0; p < selection.size(); ++p) {
        const int* c = sphereMesh.polygonVertexIndices.constData() + 3 * p;
        selection[p] =
            sphereMesh.vertices[c[0]].y() + sphereMesh.vertices[c[1]].y() + sphereMesh.vertices[c[2]].y() > 0;
    }
    build(sphereMesh, triangleMesh(alignedScan(true)), spreadPoints(), spreadPoints(), {}, selection);
    MessageBoxes boxes;
    loadPreset(writeFile("quick.ini", kQuickPreset));
    click("Rigid Alignment");
    click("Match Scale");
    ASSERT_TRUE(wrap());
    ASSERT_EQ(boxes.shown, QStringList{"Orlim|Wrapping process is finished!"});

    const QVector<bool> used = VelmPlugin::PluginWrappingController::vertexMaskOfPolygons(base, selection);
    const QVector<QVector3D> result = controller->verticesWrapped();
    int moved = 0;
    for (int i = 0; i < base.vertices.size(); ++i) {
        if (!used[i])
            EXPECT_EQ(result[i], base.vertices[i]) << i;
        else
            moved += (result[i] - base.vertices[i]).length() > 1e-4f;
    }
    EXPECT_GT(moved, 0);
}

// The sphere followed by a finer sphere beside it: two components, the first one wrapped.
WrapTest::Mesh sphereBesideAFinerOne()
{
    WrapTest::Mesh both = sphere();
    const WrapTest::Mesh other =
        WrapTest::mapped(WrapTest::icosphere(2), [](const QVector3D& v) { return v + QVector3D(3, 0, 0); });
    const int first = both.vertices.size();
    both.vertices += other.vertices;
    for (int corner : other.triangles)
        both.triangles << first + corner;
    return both;
}

// A wrapping of one component writes, from Start Wrapping through its shapes to the
// result, the base displays' buffers of that component only: the other component's
// vertices and corner normals (of a component that may be far larger than the one
// wrapped) are not computed nor uploaded again. Both buffers carry a mark over the
// other component before the start, which must be there at the end.
TEST_F(WrappingPage, WrappingOneComponentWritesNothingOfTheOthersIntoTheView)
{
    WrapTest::QuietDebug quiet;
    const GeometryStack2::GeomStackTriangulated twoSpheres = triangleMesh(sphereBesideAFinerOne());
    const int firstVertices = sphere().vertices.size();
    const int firstCorners = sphere().triangles.size();
    QVector<bool> first(twoSpheres.polygonCount(), false);
    for (int p = 0; p < firstCorners / 3; ++p)
        first[p] = true;
    build(twoSpheres, triangleMesh(alignedScan(true)), spreadPoints(), spreadPoints(), {}, first);
    MessageBoxes boxes;
    loadPreset(writeFile("quick.ini", kQuickPreset));
    click("Rigid Alignment");
    click("Match Scale");

    const QVector3D mark(-7, -7, -7);
    const QVector<QVector3D> cornerNormals =
        GeometryStack2::computeCornerNormals(base.vertices, base.polygonVertexIndices, base.polygonStarts);
    const auto marked = [&](const QVector<QVector3D>& values, int kept) {
        QVector<QVector3D> result(values.size(), mark);
        std::copy(values.begin(), values.begin() + kept, result.begin());
        return result;
    };
    const QVector<Velm::HGLGeom*> displays{widget->baseSurface(), widget->freePolygonOverlay()};
    for (Velm::HGLGeom* display : displays) {
        ASSERT_TRUE(display->hasVertexOverride());
        widget->makeCurrent();
        display->data()->positions()->setData(marked(base.vertices, firstVertices));
        display->data()->customNormals()->setData(marked(cornerNormals, firstCorners));
    }
    ASSERT_TRUE(wrap());
    ASSERT_EQ(boxes.shown, QStringList{"Orlim|Wrapping process is finished!"});
    PointPageTest::saveScreenshot(widget->grab().toImage(), "wrapping-one-of-two-components-wrapped");

    const QVector<QVector3D> wrapped = controller->verticesWrapped();
    ASSERT_NE(wrapped.mid(0, firstVertices), base.vertices.mid(0, firstVertices));
    const QVector<QVector3D> wrappedNormals =
        GeometryStack2::computeCornerNormals(wrapped, base.polygonVertexIndices, base.polygonStarts);
    widget->makeCurrent();
    for (Velm::HGLGeom* display : displays) {
        const QVector<QVector3D> positions = GLTest::texelElements(*display->data()->positions());
        const QVector<QVector3D> normals = GLTest::texelElements(*display->data()->customNormals());
        EXPECT_EQ(std::count(positions.begin() + firstVertices, positions.end(), mark),
                  positions.size() - firstVertices)
            << "of the other component's vertices, all but these were written again";
        EXPECT_EQ(std::count(normals.begin() + firstCorners, normals.end(), mark), normals.size() - firstCorners)
            << "of the other component's corner normals, all but these were written again";
        EXPECT_TRUE(positions.mid(0, firstVertices) == wrapped.mid(0, firstVertices));
        EXPECT_TRUE(normals.mid(0, firstCorners) == wrappedNormals.mid(0, firstCorners));
    }
}

// Where another component lies on the one wrapped (a shell duplicated in place), the
// markers of the points stay on the triangles the points were placed on and follow
// the wrapped shape, not the component beneath that does not move.
TEST_F(WrappingPage, MarkersFollowTheWrappedComponentWhereAnotherLiesOnIt)
{
    WrapTest::QuietDebug quiet;
    WrapTest::Mesh twice = sphere();
    const int n = twice.vertices.size();
    const int triangles = twice.triangles.size() / 3;
    twice.vertices += sphere().vertices;
    for (int corner : sphere().triangles)
        twice.triangles << n + corner;
    QVector<bool> second(2 * triangles, false);
    Points onSecond;
    for (int p = triangles; p < 2 * triangles; ++p)
        second[p] = true;
    for (const VPointOnTriangle& point : spreadPoints())
        onSecond << VPointOnTriangle(triangles + point.triangleIndex, point.u, point.v);
    build(triangleMesh(twice), triangleMesh(alignedScan(true)), onSecond, spreadPoints(), {}, second);
    MessageBoxes boxes;
    wrapOnce(boxes);

    const QVector<QVector3D> wrapped = controller->verticesWrapped();
    ASSERT_NE(wrapped.mid(n), base.vertices.mid(n));
    EXPECT_EQ(wrapped.mid(0, n), base.vertices.mid(0, n));
    EXPECT_EQ(widget->floatingMarkers()->positions(),
              Velm::pointsOnTrianglesToPositions(onSecond, wrapped, base.triangleVertexIndices));
}

// The page and the headless exchange run wrap one base mesh onto one scan through
// the same request: the whole mesh as one component, no points, no alignment, the
// host's flagged polygons. The base mesh numbers its vertices against the order in
// which its triangles first use them and has a vertex no triangle uses, so a part
// numbered otherwise than the page's, or a merge that moves the unused vertex, shows
// in the bits.
TEST_F(WrappingPage, WrapsTheWholeMeshBitForBitAsTheHeadlessRun)
{
    WrapTest::QuietDebug quiet;
    const WrapTest::Mesh ordered = sphere();
    const int n = ordered.vertices.size();
    WrapTest::Mesh reversed;
    for (int v = n - 1; v >= 0; --v)
        reversed.vertices << ordered.vertices[v];
    const QVector3D unused(0.1f, 0.2f, 0.3f);
    reversed.vertices << unused;
    for (int corner : ordered.triangles)
        reversed.triangles << n - 1 - corner;
    const GeometryStack2::GeomStackTriangulated baseMesh = triangleMesh(reversed);
    QVector<bool> flagged(baseMesh.polygonCount(), false);
    for (int p = 0; p < flagged.size(); p += 5)
        flagged[p] = true;
    const WrapTest::Mesh stretched =
        WrapTest::mapped(sphere(), [](const QVector3D& v) { return v * QVector3D(1.15f, 1.0f, 0.9f); });
    build(baseMesh, triangleMesh(stretched), {}, {}, flagged);
    MessageBoxes boxes;
    loadPreset(writeFile("quick.ini", kQuickPreset));
    ASSERT_TRUE(wrap());
    ASSERT_EQ(boxes.shown, QStringList{"Orlim|Wrapping process is finished!"});
    const QVector<QVector3D> page = controller->verticesWrapped();
    EXPECT_EQ(controller->transform(), QMatrix4x4());

    const ExchangeWrappingResult headless = wrapWholeBasemesh(base, scan, flagged, controller->parameters());
    ASSERT_TRUE(headless.ok) << headless.message.toStdString();
    ASSERT_EQ(headless.vertices.size(), page.size());
    EXPECT_EQ(std::memcmp(headless.vertices.constData(), page.constData(), sizeof(QVector3D) * size_t(page.size())), 0);
    EXPECT_EQ(page.last(), unused);
    EXPECT_NE(page, base.vertices);
}

// Where the eight corners of `box`, mapped by `model`, land in the page's viewport.
QRect projectedBox(VelmPlugin::PluginWrappingWidget* widget, const Velm::VBoundingBox& box,
                   const QMatrix4x4& model = QMatrix4x4())
{
    QRect covered;
    for (const QVector3D& w :
         Velm::projectPointsToWindow(box.corners(), model, widget->camera(), widget->viewport()->size()))
        covered |= QRect(QPoint(qRound(w.x()), qRound(w.y())), QSize(1, 1));
    return covered;
}

TEST_F(WrappingPage, AlignmentIntoTheScansFrameFramesBothMeshes)
{
    // A base mesh twenty times the scan's size, far from it (another unit, another origin).
    const WrapTest::Mesh large =
        WrapTest::mapped(sphere(), [](const QVector3D& v) { return v * 20.0f + QVector3D(60, -30, 10); });
    build(triangleMesh(large), triangleMesh(sphere()), spreadPoints(), spreadPoints());
    const Velm::VBoundingBox scanBox(scan.vertices);
    const QSize view = widget->viewport()->size();
    // Framed for the meshes as they come, the scan is a speck.
    ASSERT_LT(projectedBox(widget.get(), scanBox).height(), view.height() / 8);

    click("Rigid Alignment");
    click("Match Scale");
    const QMatrix4x4 alignment = widget->transform();
    ASSERT_FALSE(alignment.isIdentity());
    PointPageTest::saveScreenshot(widget->grab().toImage(), "wrapping-framed-after-alignment");

    // Both meshes lie inside the view and fill a good part of it.
    const QRect inside = QRect(QPoint(0, 0), view);
    const QRect scanOnScreen = projectedBox(widget.get(), scanBox);
    const QRect baseOnScreen = projectedBox(widget.get(), Velm::VBoundingBox(base.vertices), alignment);
    EXPECT_TRUE(inside.contains(scanOnScreen)) << scanOnScreen.x() << "," << scanOnScreen.y();
    EXPECT_TRUE(inside.contains(baseOnScreen)) << baseOnScreen.x() << "," << baseOnScreen.y();
    EXPECT_GT(scanOnScreen.height(), view.height() / 3);
    // And the scan is drawn there: its centre is not the background.
    widget->viewport()->update();
    QCoreApplication::processEvents();
    const QImage frame = widget->viewport()->grabFramebuffer();
    const QPoint centre = scanOnScreen.center();
    EXPECT_NE(frame.pixelColor(centre), frame.pixelColor(2, centre.y()));

    // Entering the page again refits the same alignment and keeps the user's view.
    widget->camera()->setPivot(widget->camera()->pivot() + QVector3D(0.5f, 0, 0));
    const QVector3D moved = widget->camera()->pivot();
    emit widget->enter();
    EXPECT_EQ(widget->camera()->pivot(), moved);
}

} // namespace
