// The checks zuve mode runs on the loaded meshes: a finer base mesh is only a
// warning; a base mesh without a polygon or apart from the scan stops the
// wrapping, with the text the window's error bar and the tools show.
#include "exchange/ZuveChecks.h"

#include "tests/support/TestMeshes.h"

#include <gtest/gtest.h>

namespace {

// Two triangles of the unit square in z = 0, moved by offset; the second
// triangle only when full.
GeometryStack2::GeomStackTriangulated square(const QVector3D& offset, bool full)
{
    const QVector<QVector3D> vertices{offset + QVector3D(0, 0, -0.5f), offset + QVector3D(1, 0, 0.5f),
                                      offset + QVector3D(1, 1, 0), offset + QVector3D(0, 1, 0)};
    return testsupport::triangleListMesh(vertices, full ? QVector<int>{0, 1, 2, 0, 2, 3} : QVector<int>{0, 1, 2});
}

} // namespace

TEST(ZuveChecks, FinerBaseWarnsAndBaseWithoutPolygonOrOverlapStops)
{
    const GeometryStack2::GeomStackTriangulated scan = square({}, false);
    GeometryStack2::GeomStackTriangulated empty = square({}, false);
    empty.polygonVertexIndices.clear();
    empty.polygonSizes.clear();
    empty.polygonStarts = {0};
    const QString finer = "The basemesh has higher resolution than the target model. Make sure the order of "
                          "subtools is not mixed up.";
    struct Case
    {
        const char* name;
        GeometryStack2::GeomStackTriangulated base;
        bool ok;
        QString message;
        QStringList warnings;
    };
    const Case cases[] = {
        {"same size, overlapping", square({0.5f, 0.5f, 0}, false), true, QString(), {}},
        {"finer, overlapping", square({0.5f, 0.5f, 0}, true), true, QString(), {finer}},
        {"finer, apart", square({2, 0, 0}, true), false, "The basemesh and reference have no intersections", {finer}},
        {"touching only", square({1, 0, 0}, false), false, "The basemesh and reference have no intersections", {}},
        {"no polygon", empty, false, "The basemesh has no valid polygon", {}},
    };
    for (const Case& c : cases) {
        const ZuveInputCheck check = checkZuveInputs(c.base, scan);
        EXPECT_EQ(check.ok, c.ok) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
        EXPECT_EQ(check.warnings, c.warnings) << c.name;
        EXPECT_EQ(check.noIntersection, c.message.contains("intersections")) << c.name;
        EXPECT_EQ(check.baseFinerThanScan, !c.warnings.isEmpty()) << c.name;
    }
}
