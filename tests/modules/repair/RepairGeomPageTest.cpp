/*
 * Passes hand-made mesh arrays through the topology repair and checks how the repair page shows
 * the faults found. The fixture's build() runs the chain: the repair fills a report, the mesh and
 * its shared geometry come from the repaired arrays, the widget takes the report's lists, and the
 * bar gets its text from their counts. It has to run before a test reads the report, the widget or
 * a frame. One test outside the fixture checks the bar's labels alone.
 */
#include "tests/modules/MeshPageFixture.h"
#include "tests/support/WidgetTestSupport.h"

#include "exchange/BasemeshTopologyRepair.h"
#include "exchange/GoZMeshConversion.h"
#include "gl/VGLDots.h"
#include "gl/VGLLines.h"
#include "modules/repair/PluginRepairGeomBar.h"
#include "modules/repair/PluginRepairGeomController.h"
#include "modules/repair/PluginRepairGeomWidget.h"

#include <QLabel>

namespace {

using VelmPlugin::PluginRepairGeomBar;
using VelmPlugin::PluginRepairGeomWidget;

// A base mesh as read from the host with known faults, all in the z = 0 plane
// seen from above except one quad standing up on the shared edge:
// - the edge (0,0)-(0,1) is shared by three quads (one non-manifold edge);
// - two triangles meet only at (3,0) (one singular vertex);
// - the vertex at (1.5,1.5) is used by nothing (one isolated vertex);
// - the quad around (5.5,0.5) repeats a corner (one invalid polygon).
GoZMeshArrays faultyMesh()
{
    GoZMeshArrays m;
    m.vertices = {{0, 0, 0}, {0, 1, 0},       {-1, 0, 0}, {-1, 1, 0}, {1, 0, 0}, {1, 1, 0},
                  {0, 0, 1}, {0, 1, 1},       {2, -1, 0}, {3, 0, 0},  {2, 1, 0}, {4, -1, 0},
                  {4, 1, 0}, {1.5f, 1.5f, 0}, {5, 0, 0},  {6, 0, 0},  {6, 1, 0}, {5, 1, 0}};
    // Vertices 0 and 1 bound the edge shared by the first three quads, 9 joins the two triangles,
    // and 13 appears nowhere. Vertex 15 belongs only to the quad that repeats it, yet the tests
    // expect a single isolated vertex: a corner of an invalid polygon does not count as one.
    const QVector<QVector<int>> polygons = {{2, 0, 1, 3}, {0, 4, 5, 1},     {0, 1, 7, 6}, {8, 9, 10},
                                            {9, 11, 12},  {14, 15, 15, 16}, {14, 16, 17}};
    // Ends up with one entry more than there are polygons: 0, 4, 8, 12, 15, 18, 22, 25, the last
    // being the number of corners.
    m.polygonStarts = {0};
    for (const QVector<int>& p : polygons) {
        m.polygonVertexIndices += p;
        m.polygonSizes.append(p.size());
        m.polygonStarts.append(m.polygonVertexIndices.size());
    }
    m.polygroupIndices = QVector<int>(polygons.size(), -1);
    m.materialIndices = QVector<int>(polygons.size(), -1);
    m.vertexValues = QVector<float>(m.vertices.size(), kUnmaskedVertexValue);
    m.flaggedPolygons = QVector<bool>(polygons.size(), false);
    return m;
}

class RepairPage : public PageTest::MeshPageFixture
{
protected:
    void build(const GoZMeshArrays& read)
    {
        // The repair works on a copy. Its return value tells success, whereas report.repaired is
        // true for the faulty mesh and false for the sound one.
        GoZMeshArrays arrays = read;
        QString message;
        ASSERT_TRUE(repairBasemeshTopology(arrays, report, message)) << message.toStdString();
        base = makeGoZMesh(arrays);
        geometry = std::make_unique<Velm::VGLSharedGeometry>(*base, shared());
        bar = new PluginRepairGeomBar;
        widget = std::make_unique<PluginRepairGeomWidget>(
            report.singularVertices, report.isolatedVertices, report.nonManifoldEdges, report.invalidPolygonEdges,
            base.get(), geometry.get(), shared()->context(), shared()->surface(), factory(), camera(), bar);
        controller = std::make_unique<VelmPlugin::PluginRepairGeomController>();
        // As the page's container fills the bar.
        bar->setText(VelmPlugin::repairReportText(report.singularVertices.size(), report.isolatedVertices.size(),
                                                  report.nonManifoldEdges.size() / 2, report.invalidPolygonCount));
        showFitted(widget.get());
    }
    void TearDown() override
    {
        // The widget holds a raw pointer to the geometry and goes before it; the geometry was
        // built on shared() and goes before the base fixture's TearDown.
        controller.reset();
        widget.reset();
        geometry.reset();
        MeshPageFixture::TearDown();
    }

    // Uses the widget's own camera, so it is meaningful only once build() has shown and fitted the
    // page.
    QPoint at(const QVector3D& p) const { return pixelOf(widget->viewport(), widget->camera(), p); }
    QImage frame() { return widget->viewport()->grabFramebuffer(); }

    BasemeshTopologyReport report;
    std::unique_ptr<GeometryStack2::GeomStackTriangulated> base;
    std::unique_ptr<Velm::VGLSharedGeometry> geometry;
    PluginRepairGeomBar* bar = nullptr;
    std::unique_ptr<PluginRepairGeomWidget> widget;
    std::unique_ptr<VelmPlugin::PluginRepairGeomController> controller;
};

TEST_F(RepairPage, ReportLineCountsEachKindOfFaultOfTheMesh)
{
    build(faultyMesh());
    ASSERT_TRUE(report.repaired);
    EXPECT_EQ(widget->title(), "Repair Geometry");
    EXPECT_EQ(bar->text(), "Invalid Polygons: <font color=#ff4000>1</font> &nbsp;\t Non-Manifold Edges: "
                           "<font color=#ffff00>1</font> &nbsp;\t Singular Vertices: <font color=#ff8000>1</font> "
                           "&nbsp;\t Isolated Vertices: <font color=#ffffff>1</font> &nbsp;\t ");
    EXPECT_EQ(widget->singularDots()->count(), 1);
    EXPECT_EQ(widget->isolatedDots()->count(), 1);
    EXPECT_EQ(widget->nonManifoldLines()->endpointCount(), 2);
    // Four edges around the invalid quad.
    EXPECT_EQ(widget->invalidPolygonLines()->endpointCount(), 8);
}

TEST_F(RepairPage, FaultsAreDrawnInTheirColoursOverTheMeshAlsoWithoutItsWireframe)
{
    build(faultyMesh());
    PluginGLVisualParams params;
    // Without the base wireframe, the colours found below cannot come from the mesh's own edges.
    params.setWireframeBase(false);
    widget->onVisualParamsChange(params);
    QCoreApplication::processEvents();
    const QImage image = frame();
    PageTest::saveScreenshot(image, "repair-page");
    PageTest::saveScreenshot(widget->grab().toImage(), "repair-page-whole");
    struct Case
    {
        const char* what;
        QVector3D where;
        QColor colour;
    };
    // Each spot lies on one fault: (0, 0.5) is the middle of the edge between vertices 0 and 1,
    // and (5.5, 0) the middle of the invalid quad's edge from 14 to 15.
    const Case cases[] = {
        {"non-manifold edge", {0, 0.5f, 0}, QColor(255, 255, 0)},
        {"singular vertex", {3, 0, 0}, QColor(255, 128, 0)},
        {"isolated vertex", {1.5f, 1.5f, 0}, QColor(255, 255, 255)},
        {"invalid polygon edge", {5.5f, 0, 0}, QColor(255, 65, 0)},
    };
    for (const Case& c : cases)
        EXPECT_GT(PageTest::pixelsNear(image, at(c.where), c.colour, 2), 0) << c.what;
    // A plain part of the mesh shows none of them.
    for (const Case& c : cases)
        EXPECT_EQ(PageTest::pixelsNear(image, at({-0.5f, 0.5f, 0}), c.colour, 2), 0) << c.what;
}

TEST_F(RepairPage, SoundMeshLeavesEveryOverlayEmptyAndEveryCountZero)
{
    GoZMeshArrays sound = faultyMesh();
    // Only the two quads lying in the plane.
    sound.polygonVertexIndices = {2, 0, 1, 3, 0, 4, 5, 1};
    sound.polygonSizes = {4, 4};
    sound.polygonStarts = {0, 4, 8};
    // Cut to the six vertices that the two quads use, as leftover ones would be reported as
    // isolated. The per-vertex and per-polygon arrays have to shrink with them.
    sound.vertices = sound.vertices.mid(0, 6);
    sound.vertexValues = sound.vertexValues.mid(0, 6);
    sound.polygroupIndices = {-1, -1};
    sound.materialIndices = {-1, -1};
    sound.flaggedPolygons = {false, false};
    build(sound);
    EXPECT_FALSE(report.repaired);
    EXPECT_EQ(widget->singularDots()->count(), 0);
    EXPECT_EQ(widget->isolatedDots()->count(), 0);
    EXPECT_EQ(widget->nonManifoldLines()->endpointCount(), 0);
    EXPECT_EQ(widget->invalidPolygonLines()->endpointCount(), 0);
    EXPECT_TRUE(bar->text().contains("Non-Manifold Edges: <font color=#ffff00>0</font>"));
}

} // namespace

TEST(RepairGeomBar, EveryLabelShowsWholeAtEveryScale)
{
    // The helper builds the bar through the factory it is given; joining the texts it returns
    // makes a failure print which labels were clipped.
    EXPECT_EQ(kittest::clippedBarTexts([] { return new VelmPlugin::PluginRepairGeomBar; }, "repair-bar")
                  .join(", ")
                  .toStdString(),
              "");
}
