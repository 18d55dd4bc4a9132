// The wrap request the page, the headless run and the benchmark harness share:
// what it takes from the scene on two unit squares side by side (numbering
// written out below), checked against positions worked out by hand.
#include "wrapping/WrappingRequest.h"

#include "tests/support/TestMeshes.h"
#include "wrapping/WrappingWorker.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Vertices 0..5 at x = 0, 1, 2 on the rows y = 0 (0, 1, 2) and y = 1 (3, 4, 5);
// triangles 0 and 1 make the left square, 2 and 3 the right one.
GeometryStack2::GeomStackTriangulated twoSquares()
{
    const QVector<QVector3D> vertices{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    return testsupport::triangleListMesh(vertices, {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4});
}

} // namespace

TEST(WrappingRequest, TakesTheSelectedPartWithItsFlagsPointsAndTheScanAsGiven)
{
    const GeometryStack2::GeomStackTriangulated base = twoSquares();
    GeometryStack2::GeomStackTriangulated scan = twoSquares();
    // Normals the scan holds are handed on as they are, not recomputed.
    scan.normals = QVector<QVector3D>(scan.vertexCount(), QVector3D(0, 0.6f, 0.8f));
    Wrapping::WrappingScene scene;
    scene.basemesh = &base;
    scene.scan = &scan;
    scene.selectedPolygons = {false, false, true, true};
    scene.excludedPolygons = {true, false, true, false};
    // The middle of the left square, outside the part: its nearest part point
    // lies on the shared edge x = 1.
    scene.basePoints = {QVector3D(0.5f, 0.5f, 0)};
    scene.scanPoints = {Velm::VPointOnTriangle(1, 0.2f, 0.3f)};
    scene.alignment.translate(0, 0, 2);
    Wrapping::WrappingParameters parameters;
    parameters.nSubdivisions = 2;

    const Wrapping::WrappingRequest request = Wrapping::makeWrappingRequest(scene, parameters);

    // Part vertices 1, 2, 4, 5 of the base, in that order.
    EXPECT_EQ(request.part.vertexMap, (QVector<int>{-1, 0, 1, -1, 2, 3}));
    // Triangle 2 (1, 2, 5) is excluded; triangle 0 lies outside the part.
    EXPECT_EQ(request.exclusionFlags, (QVector<char>{1, 1, 0, 1}));
    ASSERT_EQ(request.basePointsOnPart.size(), 1);
    const QVector3D onPart =
        request.basePointsOnPart[0].position(request.part.mesh->vertices, request.part.mesh->triangleVertexIndices);
    EXPECT_NEAR(onPart.x(), 1.0f, 1e-6f);
    EXPECT_NEAR(onPart.y(), 0.5f, 1e-6f);
    EXPECT_EQ(request.scanPoints, scene.scanPoints);
    EXPECT_EQ(request.alignment, scene.alignment);
    EXPECT_EQ(request.scanNormals, scan.normals);
    EXPECT_EQ(request.scanVertices, scan.vertices);
    EXPECT_EQ(request.scanTriangles, scan.triangleVertexIndices);
    EXPECT_EQ(request.parameters, parameters);

    const std::unique_ptr<Velm::WrappingWorker> worker(Wrapping::createWrappingWorker(request));
    EXPECT_EQ(worker->parent(), nullptr);
    EXPECT_TRUE(worker->errorMessage().isEmpty()) << worker->errorMessage().toStdString();
}

TEST(WrappingRequest, BaseVertexValuesGoToTheirPartVertices)
{
    const GeometryStack2::GeomStackTriangulated base = twoSquares();
    const Wrapping::WrappingPart part = Wrapping::buildWrappingPart(base, {false, false, true, true});
    EXPECT_EQ(Wrapping::partVertexValues(part, {1, 0, 1, 1, 0, 1}), (QVector<char>{0, 1, 0, 1}));
    // Values for fewer vertices than the base leave the rest unset.
    EXPECT_EQ(Wrapping::partVertexValues(part, {1, 1, 1}), (QVector<char>{1, 1, 0, 0}));
}

TEST(WrappingRequest, PointPairsNeedEqualCountsAndEachPointOnItsOwnMesh)
{
    const GeometryStack2::GeomStackTriangulated base = twoSquares();
    // A scan of two triangles: triangle 2 lies on the base only.
    const GeometryStack2::GeomStackTriangulated scan =
        testsupport::triangleListMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 3, 0, 3, 2});
    const Velm::VPointOnTriangle onBoth(1, 0.2f, 0.3f);
    const Velm::VPointOnTriangle baseOnly(2, 0.2f, 0.3f);
    const Velm::VPointOnTriangle none;
    struct Case
    {
        const char* name;
        QVector<Velm::VPointOnTriangle> basePoints, scanPoints;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"no pairs", {}, {}, ""},
        {"one pair", {baseOnly}, {onBoth}, ""},
        {"more base points",
         {onBoth, onBoth},
         {onBoth},
         "Point Correspondence step should contain equal number of points."},
        {"base point off the base",
         {none},
         {onBoth},
         "A point of the basemesh does not lie on the basemesh; place the points again."},
        {"scan point off the scan",
         {onBoth},
         {baseOnly},
         "A point of the target model does not lie on the target model; place the points again."},
    };
    for (const Case& c : cases) {
        const Wrapping::InputCheck check = Wrapping::checkPointPairs(base, scan, c.basePoints, c.scanPoints);
        EXPECT_EQ(check.ok, c.message.isEmpty()) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
}
