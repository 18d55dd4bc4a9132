// Symmetric twins of points: mirror mode against the exact reflection on a
// mirror-symmetric surface, topological mode against the mirror partners a
// shuffled and bent mesh was built with, and the detection's signals and
// states under a running event loop.
#include "spatial/VSymmetryPoints.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/MeshComponents.h"
#include "spatial/TopologicalSymmetry.h"
#include "spatial/VRayTracerEmbree.h"

#include "tests/spatial/SymmetryThreadTestSupport.h"
#include "tests/support/SymmetryTestMeshes.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <random>

using namespace Velm;
using SymmetryTestMeshes::PolygonArrays;
using Pairs = QVector<QVector<int>>;

namespace {

// Fills in only the positions and the polygon layout and leaves the remaining arrays empty.
GeometryStack2::GeomStackTriangulated triangulated(const PolygonArrays& m)
{
    return GeometryStack2::GeomStackTriangulated(m.vertices, m.polygonVertexIndices, m.polygonSizes, m.polygonStarts,
                                                 {}, {}, {}, {}, {}, {}, {}, QString());
}

// The mesh, its table, a tracer and the symmetric-point object over them.
struct Scene
{
    // Members are initialised in declaration order: the tracer reads the mesh's arrays, and the
    // symmetric-point object is given the addresses of both, so mesh and tracer must be declared
    // before it. The signal handlers capture this, so a scene has to stay where it was built.
    explicit Scene(const PolygonArrays& arrays)
        : source(arrays), mesh(triangulated(arrays)), tracer(mesh.vertices, mesh.triangleVertexIndices, true),
          points(GeometryStack2::buildVertexPolygons(mesh.polygonVertexIndices, mesh.polygonStarts, mesh.vertexCount()),
                 &mesh, &tracer)
    {
        // These connections name no receiver object, so each handler runs directly inside the
        // emit. The log therefore holds the signals in the exact order they were sent, which the
        // tests compare as a whole list.
        QObject::connect(&points, &VSymmetryPoints::symmDetectStarted, [this] { signalLog << "started"; });
        QObject::connect(&points, &VSymmetryPoints::symmDetectFinished, [this] { signalLog << "finished"; });
        QObject::connect(&points, &VSymmetryPoints::symmDetectState,
                         [this](int s) { signalLog << QString("state %1").arg(s); });
    }
    // Requesting topological mode is what starts the detection; the wait then runs until its end
    // has been logged. An older "finished" in the log would end the wait at once, so a second run
    // on the same scene must clear the log first.
    bool detect()
    {
        points.setMode(SymmetryTopological);
        // Waiting for "finished" is enough to see the state too: it is logged in the same call,
        // straight after "finished", before the condition is looked at again.
        return SymmetryThreadTestSupport::waitUntil([this] { return signalLog.contains("finished"); });
    }
    QVector3D position(const VPointOnTriangle& p) const
    {
        return p.position(mesh.vertices, mesh.triangleVertexIndices);
    }
    // Returns a set because a mirrored polygon may begin at another corner and run the other way
    // round; only which vertices it has can be compared.
    QSet<int> polygonCorners(int polygon) const
    {
        QSet<int> out;
        // The corners of a polygon are the half-open range between two neighbouring starts, so the
        // starts hold one entry more than there are polygons.
        for (int c = mesh.polygonStarts[polygon]; c < mesh.polygonStarts[polygon + 1]; ++c)
            out.insert(mesh.polygonVertexIndices[c]);
        return out;
    }

    // Keeps mirrorOf, the partners the mesh was built with, as the expected answer for the checks.
    PolygonArrays source;
    GeometryStack2::GeomStackTriangulated mesh;
    VRayTracerEmbree tracer;
    VSymmetryPoints points;
    QStringList signalLog;
};

// Needs at least one triangle, since the count is used as a divisor. Callers seed the generator
// with fixed numbers, so a failing index can be reproduced.
VPointOnTriangle randomPoint(std::mt19937& random, int triangleCount)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float u = unit(random);
    float v = unit(random);
    // Folds the half of the unit square beyond the diagonal back into the triangle, which keeps
    // the points evenly spread: u = 0.8, v = 0.7 becomes 0.2, 0.3, leaving 0.5 for the third
    // corner.
    if (u + v > 1.0f) {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    return VPointOnTriangle(int(random() % unsigned(triangleCount)), u, v);
}

// Moves coordinate 0 (the mirrored one) to the given axis.
PolygonArrays withMirrorAxis(PolygonArrays mesh, int axis)
{
    // Swapping coordinates leaves the vertex numbers alone, so mirrorOf stays valid. For axis 0
    // the swap changes nothing; for axis 2 a point (x, y, z) becomes (z, y, x).
    for (QVector3D& p : mesh.vertices)
        std::swap(p[0], p[axis]);
    return mesh;
}

// A tracer whose rays along +axis and -axis hit at given distances
// (FLT_MAX: miss), on triangle 1 and 0 respectively.
class ScriptedTracer : public VRayTracer
{
public:
    ScriptedTracer(float alongMinus, float alongPlus) : m_minus(alongMinus), m_plus(alongPlus) {}
    // Only the sign of the direction's z counts; origin and limits are ignored. On a miss the
    // outputs stay untouched, so a caller that reads them anyway gets its own old values.
    bool intersect(const QVector3D&, const QVector3D& direction, float, float, int, int* triangle, float* distance,
                   float* u, float* v, QVector3D*) const override
    {
        const bool plus = direction.z() > 0;
        const float d = plus ? m_plus : m_minus;
        if (d == FLT_MAX)
            return false;
        *triangle = plus ? 1 : 0;
        *distance = d;
        *u = 0.25f;
        *v = 0.5f;
        return true;
    }
    VRayTracer* clone() const override { return new ScriptedTracer(m_minus, m_plus); }
    bool isValid() const override { return true; }
    QString errorMessage() const override { return {}; }

private:
    float m_minus;
    float m_plus;
};

// A square around vertex 0, cut into four triangles. Under x -> -x vertices 1 and 2 swap, as do 3
// and 4; triangles 0 and 2 map onto themselves, and 1 and 3 onto each other.
PolygonArrays fanOfFour()
{
    PolygonArrays m;
    m.vertices = {QVector3D(0, 0, 0), QVector3D(1, 1, 0), QVector3D(-1, 1, 0), QVector3D(-1, -1, 0),
                  QVector3D(1, -1, 0)};
    m.addPolygon({0, 1, 2});
    m.addPolygon({0, 2, 3});
    m.addPolygon({0, 3, 4});
    m.addPolygon({0, 4, 1});
    return m;
}

} // namespace

TEST(VSymmetryPoints, MirrorModeLandsOnTheReflectionForEveryAxis)
{
    for (int axis = 0; axis < 3; ++axis) {
        Scene scene(withMirrorAxis(
            SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(6, 5, 21, false), 4), axis));
        ASSERT_TRUE(scene.tracer.isValid());
        scene.points.setAxis(axis);
        scene.points.setMode(SymmetryMirror);
        std::mt19937 random(axis + 1);
        for (int i = 0; i < 300; ++i) {
            // The expected place comes from plain arithmetic on the position, independent of the
            // tracer: only the coordinate on the chosen axis changes sign.
            const VPointOnTriangle point = randomPoint(random, scene.mesh.triangleCount());
            QVector3D expected = scene.position(point);
            expected[axis] = -expected[axis];
            VPointOnTriangle twin;
            ASSERT_TRUE(scene.points.findSymmetricPoint(point, twin)) << axis << " " << i;
            // Compares positions and not triangle numbers, because a reflection that falls on a
            // shared edge may be reported on either neighbour.
            EXPECT_LT((scene.position(twin) - expected).length(), 1e-5f) << axis << " " << i;
        }
        // A point on the plane maps onto itself.
        int planeVertex = -1;
        // A vertex that is its own partner lies on the mirror plane. The loop keeps the last one
        // it meets, and the lookup below relies on the mesh having at least one.
        for (int v = 0; v < scene.source.mirrorOf.size(); ++v)
            if (scene.source.mirrorOf[v] == v)
                planeVertex = v;
        // The first slot that names the vertex gives both triangle and corner: slot 7 is corner 1
        // of triangle 2.
        const int t = scene.mesh.triangleVertexIndices.indexOf(planeVertex) / 3;
        const int k = scene.mesh.triangleVertexIndices.indexOf(planeVertex) % 3;
        // u weighs corner 0 and v corner 1; for corner 2 both are zero and the remaining weight of
        // 1 falls to it.
        const VPointOnTriangle corner(t, k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f);
        VPointOnTriangle twin;
        ASSERT_TRUE(scene.points.findSymmetricPoint(corner, twin));
        EXPECT_LT((scene.position(twin) - scene.mesh.vertices[planeVertex]).length(), 1e-5f);
    }
}

TEST(VSymmetryPoints, ProjectionPrefersTheNearerHitAndPlusOnATie)
{
    struct Case
    {
        float minus, plus;
        bool hits;
        int triangle;
    };
    // Triangle 1 stands for the plus side and 0 for the minus side. Distances 1 and 2 pick the
    // minus side, 3 and 0.5 the plus side, and the tie at 2 goes to plus. A side that misses
    // leaves the other to win at whatever distance.
    const Case cases[] = {
        {2.0f, 2.0f, true, 1},    {1.0f, 2.0f, true, 0},    {3.0f, 0.5f, true, 1},
        {FLT_MAX, 4.0f, true, 1}, {4.0f, FLT_MAX, true, 0}, {FLT_MAX, FLT_MAX, false, -7},
    };
    for (const Case& c : cases) {
        ScriptedTracer tracer(c.minus, c.plus);
        // The odd starting values show whether a miss writes to the result: in the last case -7
        // must still be there.
        VPointOnTriangle hit(-7, 9, 9);
        // The normal has length 3, so the projection has to cope with a direction that is not of
        // unit length.
        EXPECT_EQ(projectAlongNormal(QVector3D(0, 0, 0), QVector3D(0, 0, 3), &tracer, -1e-6f, hit), c.hits);
        EXPECT_EQ(hit.triangleIndex, c.triangle);
        if (c.hits) {
            EXPECT_FLOAT_EQ(hit.u, 0.25f); // 1 - u - v of the ray hit
            EXPECT_FLOAT_EQ(hit.v, 0.25f);
        }
    }
    // This tracer hits on both sides, so the two refusals below can only come from the zero normal
    // and the null tracer.
    ScriptedTracer tracer(1.0f, 1.0f);
    VPointOnTriangle hit;
    EXPECT_FALSE(projectAlongNormal(QVector3D(0, 0, 0), QVector3D(0, 0, 0), &tracer, 0, hit)); // no direction
    EXPECT_FALSE(projectAlongNormal(QVector3D(0, 0, 0), QVector3D(0, 0, 1), nullptr, 0, hit));
}

TEST(VSymmetryPoints, DetectionSignalsAndTopologicalTwinsOnABentShuffledMesh)
{
    PolygonArrays arrays = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(6, 5, 33), 8);
    SymmetryTestMeshes::bend(arrays);
    Scene scene(arrays);
    VPointOnTriangle twin(-1, 0, 0);
    EXPECT_FALSE(scene.points.topologicalTwin(VPointOnTriangle(0, 0.2f, 0.2f), twin)); // nothing detected yet

    ASSERT_TRUE(scene.detect());
    // The order matters to listeners: the state follows the end of the detection, so the result
    // can be used once it arrives.
    EXPECT_EQ(scene.signalLog, (QStringList{"started", "finished", "state 0"}));
    EXPECT_EQ(scene.points.mode(), SymmetryTopological);
    EXPECT_TRUE(scene.points.detectionDone());
    // Checks the whole pairing first; the point checks below build on it.
    for (int v = 0; v < arrays.vertices.size(); ++v)
        ASSERT_EQ(scene.points.partnerOf(v), arrays.mirrorOf[v]) << v;

    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        const VPointOnTriangle point = randomPoint(random, scene.mesh.triangleCount());
        VPointOnTriangle twin;
        ASSERT_TRUE(scene.points.findSymmetricPoint(point, twin)) << i;
        // The twin must lie in the polygon whose corners are the partners of the point's own
        // polygon, whichever of that polygon's triangles it falls in.
        const int polygon = scene.mesh.trianglePolygon(point.triangleIndex);
        QSet<int> expectedCorners;
        for (int c : scene.polygonCorners(polygon))
            expectedCorners.insert(arrays.mirrorOf[c]);
        EXPECT_EQ(scene.polygonCorners(scene.mesh.trianglePolygon(twin.triangleIndex)), expectedCorners) << i;
        // All three weights must lie between 0 and 1, with a small allowance for rounding;
        // otherwise the twin would lie outside the triangle it names.
        for (float w : {twin.u, twin.v, 1.0f - twin.u - twin.v}) {
            EXPECT_GE(w, -1e-4f);
            EXPECT_LE(w, 1.0f + 1e-4f);
        }
        if (expectedCorners.size() == 3) {
            // In a triangle the partners' weights carry over exactly.
            QVector3D expected;
            const float weights[3] = {point.u, point.v, 1.0f - point.u - point.v};
            for (int k = 0; k < 3; ++k)
                expected +=
                    weights[k]
                    * scene.mesh.vertices[arrays.mirrorOf[scene.mesh.triangleVertexIndex(point.triangleIndex, k)]];
            EXPECT_LT((scene.position(twin) - expected).length(), 1e-4f) << i;
        }
    }

    // A later request answers from the known result without a new thread.
    scene.signalLog.clear();
    // Neither "started" nor "finished" may appear again; only the state is repeated, and it comes
    // before the call returns.
    scene.points.setMode(SymmetryTopological);
    EXPECT_EQ(scene.signalLog, (QStringList{"state 0"}));
}

TEST(VSymmetryPoints, PolygonMappedOntoItselfKeepsTheTwinInside)
{
    Scene scene(fanOfFour());
    ASSERT_TRUE(scene.detect());
    VPointOnTriangle twin;
    // Weights 0.2, 0.7 and 0.1 place the point at (0.6, 0.8). Its twin at (-0.6, 0.8) has the last
    // two weights exchanged and stays in triangle 0.
    const VPointOnTriangle point(0, 0.2f, 0.7f); // in triangle 0-1-2, which the mirror x -> -x keeps
    ASSERT_TRUE(scene.points.findSymmetricPoint(point, twin));
    EXPECT_EQ(twin.triangleIndex, 0);
    QVector3D expected = scene.position(point);
    expected[0] = -expected[0];
    EXPECT_LT((scene.position(twin) - expected).length(), 1e-6f);
}

// Two squares of two triangles each, with no shared vertex. The detection pairs up the first
// square across its diagonal 0-2, so 1 and 3 are partners, and still reports state 0 although the
// second square has no partners.
TEST(VSymmetryPoints, VerticesOutsideTheDetectedPieceHaveNoTwin)
{
    PolygonArrays arrays;
    arrays.vertices = {QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(1, 1, 0), QVector3D(0, 1, 0),
                       QVector3D(5, 0, 0), QVector3D(6, 0, 0), QVector3D(6, 1, 0), QVector3D(5, 1, 0)};
    arrays.addPolygon({0, 1, 2});
    arrays.addPolygon({0, 2, 3});
    arrays.addPolygon({4, 5, 6});
    arrays.addPolygon({4, 6, 7});
    Scene scene(arrays);
    ASSERT_TRUE(scene.detect());
    EXPECT_EQ(scene.signalLog.last(), "state 0");
    EXPECT_EQ(scene.points.partnerOf(1), 3);
    EXPECT_EQ(scene.points.partnerOf(5), -1);
    VPointOnTriangle twin(-1, 0, 0);
    EXPECT_TRUE(scene.points.findSymmetricPoint(VPointOnTriangle(0, 0.3f, 0.3f), twin));
    // Reset so that the comparison below shows a failed lookup leaving the caller's point as it
    // was.
    twin = VPointOnTriangle(-1, 0, 0);
    EXPECT_FALSE(scene.points.findSymmetricPoint(VPointOnTriangle(2, 0.3f, 0.3f), twin));
    EXPECT_EQ(twin, VPointOnTriangle(-1, 0, 0));
}

TEST(VSymmetryPoints, OddPolygonCountIsRefusedThenRemembered)
{
    PolygonArrays arrays = fanOfFour();
    arrays.polygonSizes.removeLast();
    arrays.polygonStarts.removeLast();
    // Must follow the removals: the last start is now 9, which cuts the corner list from 12
    // entries to the three remaining triangles.
    arrays.polygonVertexIndices.resize(arrays.polygonStarts.last());
    Scene scene(arrays);
    scene.points.setMode(SymmetryTopological);
    // The refusal is answered within setMode, without a "started", so no event loop is needed
    // here. Asking again gives state 1 instead of 2.
    EXPECT_EQ(scene.signalLog, (QStringList{"state 2"}));
    scene.points.setMode(SymmetryTopological);
    EXPECT_EQ(scene.signalLog, (QStringList{"state 2", "state 1"}));
    // The other modes need no detection, so they report state 0 even after the refusal.
    for (int mode : {SymmetryMirror, SymmetryNone}) {
        scene.points.setMode(mode);
        EXPECT_EQ(scene.signalLog.last(), "state 0");
        EXPECT_EQ(scene.points.mode(), mode);
    }
}

TEST(VSymmetryPoints, MeshWithoutSymmetryReportsNotFoundOnceAndForAll)
{
    Scene scene(SymmetryTestMeshes::randomDiagonalGrid(6, 5, 3));
    ASSERT_TRUE(scene.detect());
    EXPECT_EQ(scene.signalLog, (QStringList{"started", "finished", "state 1"}));
    VPointOnTriangle twin;
    EXPECT_FALSE(scene.points.findSymmetricPoint(VPointOnTriangle(0, 0.3f, 0.3f), twin));
    scene.points.startDetection();
    EXPECT_EQ(scene.signalLog.last(), "state 1");
}

TEST(VSymmetryPoints, MalformedResultsAndPointsAreAnsweredFalse)
{
    Scene scene(fanOfFour());
    // Lists of unequal length cannot be read pair by pair.
    scene.points.onDetectionFinished(Pairs{{1, 2, 3}, {1, 3}});
    EXPECT_EQ(scene.signalLog, (QStringList{"finished", "state 1"}));
    EXPECT_TRUE(scene.points.symmetricPairs().isEmpty());

    // Numbers outside the mesh are ignored; the first pair of a vertex wins.
    scene.points.onDetectionFinished(Pairs{{2, 2, 99, -4, 0, 3}, {3, 5, 1, 1, 1, 2}});
    EXPECT_EQ(scene.points.partnerOf(1), 2);
    EXPECT_EQ(scene.points.partnerOf(2), 1);
    EXPECT_EQ(scene.points.partnerOf(0), -1);
    EXPECT_EQ(scene.points.partnerOf(-1), -1);
    EXPECT_EQ(scene.points.partnerOf(98), -1);

    scene.points.setMode(SymmetryMirror);
    // The fan has triangles 0 to 3, so 4 is the first number past the end. For 1 << 30 the corner
    // offset, three times the number, no longer fits an int, so the check has to come before the
    // multiplication.
    for (int triangle : {-1, 4, 1 << 30}) {
        VPointOnTriangle twin(-5, 0, 0);
        scene.points.setMode(SymmetryMirror);
        EXPECT_FALSE(scene.points.findSymmetricPoint(VPointOnTriangle(triangle, 0.2f, 0.2f), twin));
        EXPECT_FALSE(scene.points.topologicalTwin(VPointOnTriangle(triangle, 0.2f, 0.2f), twin));
        EXPECT_EQ(twin.triangleIndex, -5);
    }
    VPointOnTriangle twin(-5, 0, 0);
    // Axes run from 0 to 2; 3 must be refused before it is used to index a coordinate.
    scene.points.setAxis(3);
    EXPECT_FALSE(scene.points.mirrorPoint(VPointOnTriangle(0, 0.2f, 0.2f), twin));
    scene.points.setMode(17);
    EXPECT_FALSE(scene.points.findSymmetricPoint(VPointOnTriangle(0, 0.2f, 0.2f), twin));

    VSymmetryPoints withoutTracer(
        GeometryStack2::buildVertexPolygons(scene.mesh.polygonVertexIndices, scene.mesh.polygonStarts, 5), &scene.mesh,
        nullptr);
    withoutTracer.setMode(SymmetryMirror);
    EXPECT_FALSE(withoutTracer.findSymmetricPoint(VPointOnTriangle(0, 0.2f, 0.2f), twin));
    EXPECT_EQ(twin.triangleIndex, -5);
}

TEST(VSymmetryPoints, TwinPolygonWithFewerTrianglesIsNotReadPastItsEnd)
{
    // Corner partners that fold the quad onto the last polygon, a triangle:
    // only that triangle's single fan triangle may be tried.
    PolygonArrays arrays;
    arrays.vertices = {QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(1, 1, 0), QVector3D(0, 1, 0),
                       QVector3D(3, 0, 0), QVector3D(4, 0, 0), QVector3D(4, 1, 0)};
    arrays.addPolygon({0, 1, 2, 3});
    arrays.addPolygon({4, 5, 6});
    Scene scene(arrays);
    // Quad corners 0, 1, 2, 3 go to 4, 5, 6, 4. The quad owns triangles 0 and 1, so the last
    // polygon's only triangle is number 2, the final one in the mesh.
    scene.points.onDetectionFinished(Pairs{{1, 2, 3, 4}, {5, 6, 7, 5}});
    scene.points.setMode(SymmetryTopological);
    VPointOnTriangle twin;
    // No event loop has run since the pairs were handed in, so the answer can only come from them.
    ASSERT_TRUE(scene.points.findSymmetricPoint(VPointOnTriangle(0, 0.2f, 0.3f), twin));
    EXPECT_EQ(twin.triangleIndex, 2);
    // The mapped position u*P4 + v*P5 + (1-u-v)*P6 lies inside that triangle.
    const QVector3D expected = 0.2f * arrays.vertices[4] + 0.3f * arrays.vertices[5] + 0.5f * arrays.vertices[6];
    EXPECT_LT((scene.position(twin) - expected).length(), 1e-6f);
}

TEST(VSymmetryPoints, MeshWithCornersOutsideItsVerticesStartsNoDetection)
{
    PolygonArrays arrays = fanOfFour();
    // Entry 5 is the last corner of the second triangle; 40 lies far beyond the five vertices.
    arrays.polygonVertexIndices[5] = 40;
    GeometryStack2::GeomStackTriangulated mesh = triangulated(arrays);
    VSymmetryPoints points(Velm::VCompressedRows<int>(), &mesh, nullptr);
    QStringList log;
    QObject::connect(&points, &VSymmetryPoints::symmDetectStarted, [&] { log << "started"; });
    QObject::connect(&points, &VSymmetryPoints::symmDetectState, [&](int s) { log << QString("state %1").arg(s); });
    points.setMode(SymmetryTopological);
    // The bad corner is found before a thread is started, so the answer is state 1 alone, and the
    // detection counts as done.
    EXPECT_EQ(log, (QStringList{"state 1"}));
    EXPECT_TRUE(points.detectionDone());

    // Without a mesh, each call must still return an answer, even when a result is handed in.
    VSymmetryPoints withoutMesh(Velm::VCompressedRows<int>(), nullptr, nullptr);
    VPointOnTriangle twin;
    withoutMesh.setMode(SymmetryTopological);
    EXPECT_TRUE(withoutMesh.detectionDone());
    EXPECT_FALSE(withoutMesh.findSymmetricPoint(VPointOnTriangle(0, 0.1f, 0.1f), twin));
    withoutMesh.onDetectionFinished(Pairs{{1}, {1}});
    EXPECT_FALSE(withoutMesh.findSymmetricPoint(VPointOnTriangle(0, 0.1f, 0.1f), twin));
}

// A detection cancelled while it runs ends its thread without a state: it found
// nothing about the mesh, so neither a symmetry nor "not found" is reported, and
// only the lock it took is released. A later request starts a detection anew.
TEST(VSymmetryPoints, ACancelledDetectionReportsNoStateAndALaterOneRunsAnew)
{
    PolygonArrays arrays = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(6, 5, 33), 8);
    Scene scene(arrays);
    scene.points.setMode(SymmetryTopological);
    EXPECT_TRUE(scene.points.isDetecting());
    // No event loop has run since setMode, so no result can have been delivered yet, however
    // quickly the thread worked.
    scene.points.cancelDetection();
    // Cancelling does not end the detection on the spot; isDetecting turns false only once the
    // thread's end has been handled here.
    ASSERT_TRUE(SymmetryThreadTestSupport::waitUntil([&scene] { return !scene.points.isDetecting(); }));
    EXPECT_EQ(scene.signalLog, (QStringList{"started", "finished"}));
    EXPECT_FALSE(scene.points.detectionDone());
    EXPECT_EQ(scene.points.partnerOf(0), -1);

    // Needed because detect() waits for "finished", which the cancelled run has already logged.
    scene.signalLog.clear();
    ASSERT_TRUE(scene.detect());
    EXPECT_EQ(scene.signalLog, (QStringList{"started", "finished", "state 0"}));
    EXPECT_EQ(scene.points.partnerOf(0), arrays.mirrorOf[0]);
}

// A detection asked for right after a cancel, while the cancelled one's thread
// still runs (its end reaches this thread only through the event loop, which
// has not run yet): it starts once that thread has ended and reports its state
// as any detection does. A cancel before then drops the request.
TEST(VSymmetryPoints, ADetectionAskedForWhileACancelledOneEndsStartsAfterIt)
{
    PolygonArrays arrays = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(6, 5, 33), 8);
    Scene scene(arrays);
    scene.points.setMode(SymmetryTopological);
    scene.points.cancelDetection();
    scene.points.startDetection();
    EXPECT_TRUE(scene.points.isDetecting());
    // The first wait ends with the state, or with an idle object if none comes, so a lost request
    // fails the log check instead of hanging. The second lets the thread finish as well.
    ASSERT_TRUE(SymmetryThreadTestSupport::waitUntil(
        [&scene] { return scene.signalLog.contains("state 0") || !scene.points.isDetecting(); }));
    ASSERT_TRUE(SymmetryThreadTestSupport::waitUntil([&scene] { return !scene.points.isDetecting(); }));
    EXPECT_EQ(scene.signalLog, (QStringList{"started", "finished", "started", "finished", "state 0"}));
    EXPECT_TRUE(scene.points.detectionDone());
    for (int v = 0; v < arrays.vertices.size(); ++v)
        ASSERT_EQ(scene.points.partnerOf(v), arrays.mirrorOf[v]) << v;

    Scene dropped(arrays);
    dropped.points.setMode(SymmetryTopological);
    dropped.points.cancelDetection();
    dropped.points.startDetection();
    // Withdraws the waiting request, so the log shows just the one run that was cancelled first.
    dropped.points.cancelDetection();
    ASSERT_TRUE(SymmetryThreadTestSupport::waitUntil([&dropped] { return !dropped.points.isDetecting(); }));
    EXPECT_EQ(dropped.signalLog, (QStringList{"started", "finished"}));
    EXPECT_FALSE(dropped.points.detectionDone());
}
