#include "WrapTestMeshes.h"
#include "wrapping/WrappingDriver.h"
#include "wrapping/WrappingParameters.h"

#include <gtest/gtest.h>

using WrapTest::Mesh;

namespace {

Wrapping::WrappingResult wrap(const Mesh& base, const Mesh& scan, const Wrapping::WrappingParameters& p,
                              const QVector<Velm::VPointOnTriangle>& basePoints = {},
                              const QVector<Velm::VPointOnTriangle>& scanPoints = {},
                              const QVector<char>& exclusion = {}, Wrapping::OFNRRCallback* callback = nullptr)
{
    return Wrapping::zuveBasemesh(base.vertices, base.triangles, scan.vertices, WrapTest::normals(scan),
                                  scan.triangles, basePoints, scanPoints, exclusion, callback, nullptr, &p);
}

} // namespace

TEST(WrappingDriver, IdentityScanKeepsEveryVertex)
{
    const Mesh sphere = WrapTest::mapped(WrapTest::icosphere(3), [](const QVector3D& v) { return v * 0.5f; });
    Wrapping::WrappingParameters p;
    const Wrapping::WrappingResult r = wrap(sphere, sphere, p);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const float tolerance = 1e-5f * WrapTest::diagonal(sphere.vertices);
    float worst = 0.0f;
    for (int i = 0; i < sphere.vertices.size(); ++i)
        worst = std::max(worst, (r.vertices[i] - sphere.vertices[i]).length());
    EXPECT_LT(worst, tolerance);
    EXPECT_EQ(r.statistics.nodeCounts.size(), 3);
}
