// A base mesh of several components reduced to one (the head), wrapped
// without a window onto a larger head, and the lattice carrying the eyes
// along with it.
#include "exchange/ExchangeWrapping.h"
#include "mesh/MeshComponents.h"
#include "modules/lattice/LatticeWorker.h"
#include "tests/modules/lattice/LatticeTestMeshes.h"

#include <gtest/gtest.h>

namespace {

Wrapping::WrappingParameters quick()
{
    Wrapping::WrappingParameters p;
    p.nSubdivisions = 2;
    p.nICPIterations = 3;
    p.nUsualLevMarIters = 5;
    p.nEndLevMarIters = 10;
    return p;
}

} // namespace

TEST(HeadWithEyes, EyesFollowTheWrappedHead)
{
    WrapTest::QuietDebug quiet;
    int headVertices = 0;
    const GeometryStack2::GeomStackTriangulated base =
        LatticeTest::toGeomStack(LatticeTest::headWithEyes(&headVertices));
    int componentCount = 0;
    const QVector<int> components = GeometryStack2::computePolygonComponents(
        base.polygonVertexIndices, base.polygonStarts,
        GeometryStack2::buildVertexPolygons(base.polygonVertexIndices, base.polygonStarts, base.vertices.size()),
        &componentCount);
    ASSERT_EQ(componentCount, 3);

    // The head alone, as the component page hands it on; its vertices are the
    // first ones of the base, in order.
    QVector<int> headPolygons;
    for (int p = 0; p < components.size(); ++p)
        if (components[p] == 0)
            headPolygons.append(p);
    QVector<int> vertexMap;
    const GeometryStack2::GeomStackTriangulated head(base, headPolygons, &vertexMap);
    ASSERT_EQ(head.vertices.size(), headVertices);

    // The scan: the head grown by a quarter around its centre.
    const float scale = 1.25f;
    const GeometryStack2::GeomStackTriangulated scan = LatticeTest::toGeomStack(
        WrapTest::mapped(WrapTest::icosphere(3), [scale](const QVector3D& v) { return v * scale; }));
    const ExchangeWrappingResult wrapped = wrapWholeBasemesh(head, scan, {}, quick());
    ASSERT_TRUE(wrapped.ok) << wrapped.message.toStdString();
    for (const QVector3D& v : wrapped.vertices)
        ASSERT_NEAR(v.length(), scale, 0.05f);

    // The save path's form: started directly, the result before start() returns.
    VelmPlugin::LatticeWorker worker(base.vertices, head.vertices, wrapped.vertices, 4);
    QVector<QVector3D> moved;
    QObject::connect(&worker, &VelmPlugin::LatticeWorker::finished, [&](const QVector<QVector3D>& v) { moved = v; });
    worker.start();
    ASSERT_EQ(moved.size(), base.vertices.size());

    // Every eye vertex moves outwards like the head surface under it: by about
    // (scale - 1) along its direction from the head's centre, keeping the eye's shape.
    const QVector<QVector3D> centres = LatticeTest::eyeCentres();
    for (int v = headVertices; v < base.vertices.size(); ++v) {
        const int eye = (v - headVertices) < (base.vertices.size() - headVertices) / 2 ? 0 : 1;
        const QVector3D expectedShift = centres[eye].normalized() * (scale - 1.0f) * LatticeTest::kHeadRadius;
        EXPECT_LT((moved[v] - base.vertices[v] - expectedShift).length(), 0.08f) << v;
    }
    for (int v = 0; v < headVertices; ++v)
        EXPECT_NEAR(moved[v].length(), scale, 0.08f) << v;
}
