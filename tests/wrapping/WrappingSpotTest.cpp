// End-to-end check on a real mesh from outside the project: the coarse control
// mesh of Spot wrapped onto its own subdivided surface, an input whose right
// answer lies on that surface. Skipped when the shared test data is absent.
#include "mesh/GeomStackTriangulated.h"
#include "spatial/ClosestPointsOnMesh.h"
#include "tests/support/TestMeshes.h"
#include "wrapping/WrappingDriver.h"
#include "wrapping/WrappingFrame.h"
#include "wrapping/WrappingParameters.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(WrappingSpot, ControlMeshLandsOnItsSubdividedSurface)
{
    const QString basePath = testsupport::testDataFile("spot/spot_control_mesh.obj");
    const QString scanPath = testsupport::testDataFile("spot/spot_triangulated.obj");
    if (basePath.isEmpty() || scanPath.isEmpty())
        GTEST_SKIP() << "shared test data not present";
    GeometryStack2::GeomStackTriangulated base, scan;
    ASSERT_TRUE(testsupport::loadObjMesh(basePath, base));
    ASSERT_TRUE(testsupport::loadObjMesh(scanPath, scan));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(text));
    });

    // The worker's normalised frame: the base's longest side becomes 1.
    const float s = Wrapping::normalizingScale(base.vertices, QMatrix4x4(), 1.0f);
    QVector<QVector3D> baseVertices = base.vertices, scanVertices = scan.vertices;
    for (QVector3D& v : baseVertices)
        v *= s;
    for (QVector3D& v : scanVertices)
        v *= s;
    const Wrapping::WrappingParameters parameters;
    const Wrapping::WrappingResult r =
        Wrapping::zuveBasemesh(baseVertices, base.triangleVertexIndices, scanVertices, scan.normals,
                               scan.triangleVertexIndices, {}, {}, {}, nullptr, nullptr, &parameters);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    auto meanDistance = [&](const QVector<QVector3D>& points) {
        const QVector<Velm::VPointOnTriangle> closest =
            SBVH::closestPointsOnMesh(points, scanVertices, scan.triangleVertexIndices);
        double sum = 0;
        for (int i = 0; i < points.size(); ++i)
            sum += (closest[i].position(scanVertices, scan.triangleVertexIndices) - points[i]).length();
        return sum / points.size();
    };
    const double before = meanDistance(baseVertices);
    const double after = meanDistance(r.vertices);
    // With the default smoothness schedule the fit keeps about a percent of
    // the size off the surface at the horns and hooves; it must still pull the
    // cage well in and stay finite.
    EXPECT_LT(after, 0.5 * before) << "before " << before;
    EXPECT_LT(after, 0.02);
}
