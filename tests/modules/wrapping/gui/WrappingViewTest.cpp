// The wrapping page's view and bar as the user sees them: which polygons are
// drawn and in which colour, what moves with the alignment, markers and graph
// nodes, the alignment buttons' enabling, and the bar's signals. Pixels are
// read back from the viewport at the projected centres of known polygons.
#include "WrappingPageTestSupport.h"
#include "tests/support/WidgetTestSupport.h"

#include "gl/HGLGeom.h"
#include "gl/VContextNavigation2WithGeom.h"
#include "gl/VGLDots.h"
#include "gl/VGLLabels.h"
#include "gl/VGLPoints.h"

using namespace WrappingPageTest;
using Velm::VPointOnTriangle;

namespace {

// Base: a 2 x 2 grid of quads over [-1, 1]^2 in z = 0 (polygon p at column
// p % 2, row p / 2); scan: a smaller grid to its right.
GeometryStack2::GeomStackTriangulated flatBase()
{
    // With half-width 1 and two cells a side, the four polygon centres lie at x and y of plus or
    // minus 0.5. The zero height function keeps them in one plane, so a projected centre falls on
    // the polygon it belongs to.
    return GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.0f; });
}

GeometryStack2::GeomStackTriangulated flatScan()
{
    // The grid starts around the origin with half the base's size; the shift by 2.5 puts it over x
    // from 2 to 3, clear of the base, which ends at x = 1. A pixel of one mesh is therefore not
    // covered by the other.
    GeometryStack2::GeomStackTriangulated scan = GLTest::gridMesh(2, 0.5f, [](float, float) { return 0.0f; });
    for (QVector3D& v : scan.vertices)
        v += QVector3D(2.5f, 0, 0);
    return GeometryStack2::GeomStackTriangulated(scan.vertices, scan.polygonVertexIndices, scan.polygonSizes,
                                                 scan.polygonStarts, {}, {}, {}, {}, {}, {}, {}, QString());
}

// Averages the corners of polygon p. The loop ends at polygonStarts[p + 1], so that array needs an
// entry past the last polygon, and p must name a polygon with at least one corner or the division
// is by zero. Polygon 0 of the base, with corners from (-1, -1) to (0, 0), gives (-0.5, -0.5, 0).
QVector3D polygonCentre(const GeometryStack2::GeomStackTriangulated& mesh, int p)
{
    QVector3D sum;
    for (int c = mesh.polygonStarts[p]; c < mesh.polygonStarts[p + 1]; ++c)
        sum += mesh.vertices[mesh.polygonVertexIndices[c]];
    return sum / float(mesh.polygonStarts[p + 1] - mesh.polygonStarts[p]);
}

// The colour tests compare channels with margins instead of exact values, so shading may darken or
// lighten a surface. Here (100, 150, 120) passes, while (110, 150, 100) fails because green must
// exceed red by more than 40.
bool isGreenish(const QColor& c)
{
    return c.green() > c.red() + 40 && c.green() > c.blue() + 20;
}

// Green is not looked at, so a cyan passes as well as a pure blue.
bool isBluish(const QColor& c)
{
    return c.blue() > c.red() + 30;
}

// Red must lead both other channels, which keeps a yellow marker, whose green is close to its red,
// from counting as a red one.
bool isReddish(const QColor& c)
{
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

// Uses absolute levels, unlike the other tests: red and green must both be bright and blue low.
bool isYellowish(const QColor& c)
{
    return c.red() > 150 && c.green() > 150 && c.blue() < 100;
}

// Pixels within 8 of `centre` that pass `test`.
int markerPixels(const QImage& image, QPoint centre, bool (*test)(const QColor&))
{
    // The window is 17 by 17 pixels, so the result lies between 0 and 289. The bounds check comes
    // first in the condition, so positions outside the image add nothing and are not read.
    int count = 0;
    for (int y = centre.y() - 8; y <= centre.y() + 8; ++y)
        for (int x = centre.x() - 8; x <= centre.x() + 8; ++x)
            count += image.rect().contains(x, y) && test(image.pixelColor(x, y));
    return count;
}

// Sum of the channel differences, from 0 for equal colours to 765 for black against white; alpha
// is ignored. (10, 20, 30) against (13, 18, 30) gives 5, which the tests below still take as
// background with their limit of 8.
int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class WrappingView : public Page
{
protected:
    // Projects with the camera as it is at the call, so a pixel is good for a frame only while the
    // camera stays put. Pass the alignment as `model` for points that move with the base mesh; the
    // default identity suits the scan.
    QPoint pixelOf(const QVector3D& p, const QMatrix4x4& model = QMatrix4x4()) const
    {
        return MeshPageFixture::pixelOf(widget->viewport(), widget->camera(), p, model);
    }
    QImage frame() const
    {
        // update() merely queues a repaint, so the pending events are run before the framebuffer
        // is read.
        widget->viewport()->update();
        QCoreApplication::processEvents();
        return widget->viewport()->grabFramebuffer();
    }
    // The background at the height of `pixel`, on the left edge of the view.
    static QColor backgroundBeside(const QImage& image, QPoint pixel) { return image.pixelColor(2, pixel.y()); }
};

TEST_F(WrappingView, SelectedPolygonsAreDrawnFlaggedOnesInTheOverlayColourAndTheRestNot)
{
    // p0 flagged and selected, p1 and p2 selected, p3 not selected; p3 is flagged too.
    build(flatBase(), flatScan(), {}, {}, {true, false, false, true}, {true, true, true, false});
    const QImage image = frame();
    PointPageTest::saveScreenshot(widget->grab().toImage(), "wrapping-view-selection");

    const QColor excluded = image.pixelColor(pixelOf(polygonCentre(base, 0)));
    const QColor fitted = image.pixelColor(pixelOf(polygonCentre(base, 1)));
    // Polygon 3 is flagged but not selected, so a match with the background shows that a flag
    // alone does not bring a polygon into view.
    const QPoint unselectedPixel = pixelOf(polygonCentre(base, 3));
    const QColor unselected = image.pixelColor(unselectedPixel);
    const QColor scanColour = image.pixelColor(pixelOf(polygonCentre(scan, 0)));
    EXPECT_TRUE(isGreenish(excluded)) << excluded.name().toStdString();
    EXPECT_FALSE(isGreenish(fitted)) << fitted.name().toStdString();
    // The two limits leave a gap: a drawn polygon must differ from the background by more than 30,
    // an undrawn one by less than 8. A value between them fails either check.
    EXPECT_GT(colourDistance(fitted, backgroundBeside(image, pixelOf(polygonCentre(base, 1)))), 30);
    EXPECT_LT(colourDistance(unselected, backgroundBeside(image, unselectedPixel)), 8)
        << unselected.name().toStdString();
    EXPECT_GT(colourDistance(scanColour, backgroundBeside(image, pixelOf(polygonCentre(scan, 0)))), 30);
}

TEST_F(WrappingView, FlagsAndSelectionsSizedForAnotherMeshAreNotTaken)
{
    // Flags of a mesh with one polygon more (before a repair): none is taken.
    build(flatBase(), flatScan(), {}, {}, QVector<bool>(5, true));
    const QImage image = frame();
    for (int p = 0; p < 4; ++p)
        EXPECT_FALSE(isGreenish(image.pixelColor(pixelOf(polygonCentre(base, p))))) << p;
    // A selection of the wrong size leaves the shown selection as it was.
    controller->setSelectedPolygons({true, false});
    // Two entries for four polygons, given through the controller and then straight to the widget,
    // so each has to turn the list down by its size. Comparing whole images catches a change
    // anywhere in the view.
    widget->setSelectionBasemesh(&base, {true, false});
    EXPECT_EQ(frame(), image);
}

TEST_F(WrappingView, AlignmentMovesTheBaseMeshAndItsMarkersButNotTheScan)
{
    const Points onBase{VPointOnTriangle(0, 0.3f, 0.3f)};
    const Points onScan{VPointOnTriangle(1, 0.3f, 0.3f)};
    build(flatBase(), flatScan(), onBase, onScan);
    // Both pixels are taken before the move and read again after it, which works because the
    // camera is not touched in between.
    const QPoint basePixel = pixelOf(polygonCentre(base, 1));
    const QPoint scanPixel = pixelOf(polygonCentre(scan, 2));
    const QImage before = frame();

    QMatrix4x4 lift;
    // The base is 2 high, so a lift of 2.2 takes it from y in [-1, 1] to [1.2, 3.2] and clears its
    // old place entirely. A smaller lift could leave another row of polygons under basePixel.
    lift.translate(0, 2.2f, 0);
    widget->setTransform(lift);
    const QImage after = frame();
    PointPageTest::saveScreenshot(widget->grab().toImage(), "wrapping-view-moved");
    EXPECT_LT(colourDistance(after.pixelColor(basePixel), backgroundBeside(after, basePixel)), 8);
    EXPECT_TRUE(isBluish(after.pixelColor(pixelOf(polygonCentre(base, 1), lift))));
    EXPECT_EQ(after.pixelColor(scanPixel), before.pixelColor(scanPixel));
    EXPECT_EQ(widget->navigation()->modelMatrix(), lift);

    // The base marker is drawn where the lifted point lands, the scan marker where it was.
    const QVector3D basePoint = onBase[0].position(base.vertices, base.triangleVertexIndices);
    const QVector3D scanPoint = onScan[0].position(scan.vertices, scan.triangleVertexIndices);
    EXPECT_GT(markerPixels(after, pixelOf(basePoint, lift), isReddish), 0);
    EXPECT_EQ(markerPixels(after, pixelOf(basePoint), isReddish), 0);
    EXPECT_GT(markerPixels(after, pixelOf(scanPoint), isYellowish), 0);
}

// The buttons need the caller's request and matching point lists together; neither is enough
// alone.
TEST_F(WrappingView, AlignmentButtonsNeedThreePairsOfEqualCount)
{
    build(flatBase(), flatScan(), {}, {});
    QVector<bool> reported;
    QObject::connect(widget.get(), &VelmPlugin::PluginWrappingWidget::rigidEnable,
                     [&](bool enabled) { reported << enabled; });
    const QVector<QVector3D> p{{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}};
    struct Case
    {
        int floating, fixed;
        bool asked, expected;
    };
    // Each case is floating count, fixed count, request and expected answer. {3, 4} has enough
    // points but no full pairing, and {3, 3, false} has the pairs but no request.
    const Case cases[] = {
        {2, 2, true, false}, {3, 3, true, true}, {3, 3, false, false}, {3, 4, true, false}, {4, 4, true, true}};
    for (const Case& c : cases) {
        // Cleared for each case, since the comparison below demands exactly one report from the
        // two calls together. The third and fourth cases both expect false, so a report is due
        // even when the answer does not change.
        reported.clear();
        widget->updatePoints(p.mid(0, c.floating), p.mid(0, c.fixed));
        widget->setRigidEnabled(c.asked);
        EXPECT_EQ(reported, QVector<bool>{c.expected}) << c.floating << " " << c.fixed << " " << c.asked;
        EXPECT_EQ(button("Rigid Alignment")->isEnabled(), c.expected);
        EXPECT_EQ(button("Match Scale")->isEnabled(), c.expected);
    }
    // Disabling keeps the check state; enabling shows it again.
    click("Rigid Alignment");
    // The last case left the buttons enabled, so the click took effect. Two pairs now block
    // enabling although it is requested, and the check mark must survive that.
    widget->updatePoints(p.mid(0, 2), p.mid(0, 2));
    widget->setRigidEnabled(true);
    EXPECT_TRUE(button("Rigid Alignment")->isChecked());
    EXPECT_FALSE(button("Rigid Alignment")->isEnabled());
}

TEST_F(WrappingView, NodesShowDuringAWrappingAndLeaveWithAnEmptyList)
{
    build(flatBase(), flatScan(), {}, {});
    // The vertices are raised to the height of the nodes, so the surface does not lie at a
    // different depth from them.
    QVector<QVector3D> moved = base.vertices;
    for (QVector3D& v : moved)
        v.setZ(0.3f);
    // The second list feeds the floating markers and their labels, the third the graph nodes,
    // which is why one entry and two entries give different counts below.
    widget->overrideVerticesAndNodes(moved, {QVector3D(0.5f, 0.5f, 0.3f)}, {{0, 0, 0.3f}, {0.5f, 0, 0.3f}});
    EXPECT_EQ(widget->nodes()->count(), 2);
    EXPECT_EQ(widget->floatingMarkers()->count(), 1);
    EXPECT_EQ(widget->floatingLabels()->count(), 1);
    const QImage withNodes = frame();
    // The same vertices are passed again, so the two frames differ by the markers, labels and
    // nodes and not by the surface.
    widget->overrideVerticesAndNodes(moved, {}, {});
    EXPECT_EQ(widget->nodes()->count(), 0);
    EXPECT_EQ(widget->floatingMarkers()->count(), 0);
    const QImage without = frame();
    const QPoint node = pixelOf(QVector3D(0, 0, 0.3f));
    EXPECT_GT(PointPageTest::pixelsNear(withNodes, node, Qt::white, 1), 0);
    EXPECT_EQ(PointPageTest::pixelsNear(without, node, Qt::white, 1), 0);
}

// The overlay of free polygons follows the scan's texture switch but the base's lighting switch.
TEST_F(WrappingView, ScanTextureSwitchesTheOverlayTooAndBaseWireframeNothing)
{
    build(flatBase(), flatScan(), {}, {});
    PluginGLVisualParams params;
    params.setTextureScan(false);
    params.setWireframeBase(false);
    params.setWireframeScan(false);
    params.setLightningBase(false);
    // Read beforehand because the base wireframe setting is expected to have no effect: the state
    // must equal this one, whichever it was.
    const bool baseWireframe = widget->baseSurface()->wireframeVisible();
    widget->onVisualParamsChange(params);
    EXPECT_FALSE(widget->freePolygonOverlay()->textureEnabled());
    EXPECT_TRUE(widget->baseSurface()->textureEnabled());
    EXPECT_FALSE(widget->scanSurface()->textureEnabled());
    EXPECT_FALSE(widget->scanSurface()->wireframeVisible());
    EXPECT_FALSE(widget->baseSurface()->lightingEnabled());
    EXPECT_FALSE(widget->freePolygonOverlay()->lightingEnabled());
    EXPECT_TRUE(widget->scanSurface()->lightingEnabled());
    EXPECT_EQ(widget->baseSurface()->wireframeVisible(), baseWireframe);
}

TEST_F(WrappingView, BarSignalsReachTheViewAsTheUserClicks)
{
    build(flatBase(), flatScan(), {}, {});
    controller.reset(); // the view and bar alone
    QVector<QPoint> dialogPositions;
    QVector<bool> rigid;
    int computes = 0;
    using Widget = VelmPlugin::PluginWrappingWidget;
    QObject::connect(widget.get(), &Widget::openPresetDialog, [&](QPoint p) { dialogPositions << p; });
    QObject::connect(widget.get(), &Widget::rigidChecked, [&](bool on) { rigid << on; });
    QObject::connect(widget.get(), &Widget::computeClicked, [&] { ++computes; });
    QAbstractButton* preferences = button("Preferences");
    click("Preferences");
    ASSERT_EQ(dialogPositions.size(), 1);
    // The dialog is to open at the button's lower left corner, in screen coordinates. The last
    // pixel row of a button 24 high is 23, hence the minus one.
    EXPECT_EQ(dialogPositions[0], preferences->mapToGlobal(QPoint(0, preferences->height() - 1)));

    // Three pairs are the least that enable the alignment button; without them the clicks below
    // would report nothing.
    widget->updatePoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    widget->setRigidEnabled(true);
    click("Rigid Alignment");
    click("Rigid Alignment");
    widget->setRigidEnabled(false);
    click("Rigid Alignment");
    // The first click checks, the second unchecks, and the third lands on a disabled button and
    // must not emit.
    EXPECT_EQ(rigid, (QVector<bool>{true, false}));

    click("Start Wrapping");
    // Locking has to stop the second click, so the counter stays at one.
    widget->setLocked(true);
    click("Start Wrapping");
    EXPECT_EQ(computes, 1);
}

TEST(WrappingBar, EveryLabelShowsWholeAtEveryScale)
{
    // A function that makes the bar is passed, not a finished bar, so the helper can build its
    // own. Joining the clipped texts makes a failure print them; an empty list joins to the empty
    // string.
    EXPECT_EQ(kittest::clippedBarTexts([] { return new VelmPlugin::PluginWrappingBar; }, "wrapping-bar")
                  .join(", ")
                  .toStdString(),
              "");
}

} // namespace
