// Ray tracer over Embree 3, checked against a Moller-Trumbore caster written
// here in double precision, with every culling mode and a triangle mask, and
// the differences from the older Embree interface the tracer must hide.
#include "spatial/VRayTracerEmbree.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using Velm::VRayTracerEmbree;

namespace {

// Answer of one ray cast by the oracle. The triangle stays -1 on a miss; u and v are the weights
// of the triangle's second and third corners, so the first corner weighs 1 - u - v.
struct Hit
{
    int triangle = -1;
    // Counted in lengths of the ray's direction vector, which need not be normalised; 0 on a miss.
    double t = 0.0;
    double u = 0.0, v = 0.0;
    double margin = 1.0; // distance of the hit from the triangle's edges in barycentric terms
};

// Reference caster that tests each triangle in turn, with no acceleration structure that could
// share a mistake with the tracer. Coordinates are widened to double before they are subtracted,
// so its rounding stays far below the tolerances used in the comparison.
struct Oracle
{
    QVector<QVector3D> vertices;
    // Three vertex indices per triangle, triangle t starting at 3 * t.
    QVector<int> triangles;
    // One entry per triangle, true to keep it; an empty mask keeps them all.
    QVector<bool> mask;

    // Every hit in [tNear, tFar] that the mask and the mode accept, nearest first
    // kept; ambiguous tells whether an edge graze or a tie makes the answer
    // depend on rounding.
    Hit cast(const QVector3D& o, const QVector3D& d, double tNear, double tFar, int mode, bool& ambiguous) const
    {
        Hit best;
        // Larger than any distance a float ray range can hold, so the first accepted hit replaces
        // it and cannot count as a tie with it.
        best.t = 1e300;
        ambiguous = false;
        for (int t = 0; t < triangles.size() / 3; ++t) {
            if (!mask.isEmpty() && !mask[t])
                continue;
            const QVector3D p0 = vertices[triangles[3 * t]], p1 = vertices[triangles[3 * t + 1]],
                            p2 = vertices[triangles[3 * t + 2]];
            const double e1[3] = {double(p1.x()) - p0.x(), double(p1.y()) - p0.y(), double(p1.z()) - p0.z()};
            const double e2[3] = {double(p2.x()) - p0.x(), double(p2.y()) - p0.y(), double(p2.z()) - p0.z()};
            const double dir[3] = {d.x(), d.y(), d.z()};
            const double pv[3] = {dir[1] * e2[2] - dir[2] * e2[1], dir[2] * e2[0] - dir[0] * e2[2],
                                  dir[0] * e2[1] - dir[1] * e2[0]};
            const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
            // A ray parallel to the plane, or a triangle without area, gives a determinant near
            // zero, and the divisions below would blow up.
            if (std::fabs(det) < 1e-12)
                continue;
            const double tv[3] = {double(o.x()) - p0.x(), double(o.y()) - p0.y(), double(o.z()) - p0.z()};
            const double u = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) / det;
            const double qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
                                  tv[0] * e1[1] - tv[1] * e1[0]};
            const double v = (dir[0] * qv[0] + dir[1] * qv[1] + dir[2] * qv[2]) / det;
            const double dist = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) / det;
            // The smallest of the three corner weights: positive inside, zero on an edge, negative
            // outside.
            const double margin = std::min({u, v, 1.0 - u - v});
            // The limits are loosened a little so that near misses are still seen. A margin of
            // -0.00005 lies outside the triangle, yet it passes here and is then flagged as
            // ambiguous instead of being counted as a certain miss.
            if (margin < -1e-4 || dist < tNear - 1e-6 || dist > tFar + 1e-6)
                continue;
            // The front is (p1 - p0) x (p2 - p0); det = -dot(d, n).
            const bool front = det > 0;
            // Mode 1 drops fronts, mode 2 drops backs, and other values drop nothing. A ray along
            // (0, 0, -1) onto the unit triangle with normal (0, 0, 1) has det = 1, a front: mode 1
            // skips it and mode 2 keeps it. Culled triangles are skipped before the ambiguity
            // test, so they cannot spoil a ray.
            if ((mode == 1 && front) || (mode == 2 && !front))
                continue;
            // Once set, the flag stays set, even if the doubtful triangle turns out to lie behind
            // a clear nearest hit. That discards a few usable rays but lets no doubtful one
            // through.
            if (margin < 1e-4 || std::fabs(dist - tNear) < 1e-5 || std::fabs(dist - tFar) < 1e-5
                || std::fabs(dist - best.t) < 1e-5)
                ambiguous = true;
            if (dist < best.t)
                best = {t, dist, u, v, margin};
        }
        // Replaces the 1e300 starting value, so that a miss carries the same zero distance as a
        // default Hit.
        if (best.triangle == -1)
            best.t = 0.0;
        return best;
    }
};

// Builds n separate triangles that share no vertices: each centre lies in the cube from -1 to 1,
// and each corner within 0.3 of its centre along every axis. Triangle i uses vertices 3i to 3i +
// 2, and windings are random, so both fronts and backs meet the rays.
Oracle triangleSoup(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    Oracle o;
    for (int i = 0; i < n; ++i) {
        const QVector3D c(d(rng), d(rng), d(rng));
        for (int k = 0; k < 3; ++k)
            o.vertices.append(c + 0.3f * QVector3D(d(rng), d(rng), d(rng)));
        o.triangles << 3 * i << 3 * i + 1 << 3 * i + 2;
    }
    return o;
}

QVector<int> oneTriangle()
{
    return {0, 1, 2};
}

// The unit right triangle in the plane z = 0, front towards +z.
QVector<QVector3D> unitTriangleAt(float z = 0.0f)
{
    // With these corners u equals the hit's x and v its y. The point (0.2, 0.2) used by many tests
    // therefore has weights 0.6, 0.2 and 0.2, well away from every edge.
    return {QVector3D(0, 0, z), QVector3D(1, 0, z), QVector3D(0, 1, z)};
}

} // namespace

// Casts 2 mask states x 4 modes x 400 rays = 3200 rays through both casters and compares the hit,
// triangle, distance and weights wherever the oracle's answer does not hang on rounding.
TEST(VRayTracerEmbree, MatchesMollerTrumboreForEveryCullingModeAndMask)
{
    Oracle oracle = triangleSoup(300, 1);
    VRayTracerEmbree tracer(oracle.vertices, oracle.triangles, true);
    ASSERT_TRUE(tracer.isValid()) << qPrintable(tracer.errorMessage());
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> d(-1.5f, 1.5f);
    QVector<bool> mask(300);
    for (int t = 0; t < 300; ++t)
        mask[t] = rng() % 2;
    int compared = 0, hits = 0;
    for (bool masked : {false, true}) {
        // The unmasked round passes an empty mask, which the tracer has to accept as well.
        oracle.mask = masked ? mask : QVector<bool>();
        ASSERT_TRUE(tracer.setTriangleMask(oracle.mask));
        // Mode 5 names no culling side and must behave like mode 0.
        for (int mode : {0, 1, 2, 5}) {
            for (int r = 0; r < 400; ++r) {
                const QVector3D origin(d(rng), d(rng), d(rng));
                const QVector3D direction = QVector3D(d(rng), d(rng), d(rng)) * 2.0f; // not normalised
                // The two periods overlap, so all four combinations of range ends occur: ray 0
                // runs from -0.5 to 0.7, ray 4 from -0.5 without a near end limit, ray 3 from 0 to
                // 0.7, and ray 1 from 0 onwards.
                const float tNear = r % 4 == 0 ? -0.5f : 0.0f;
                const float tFar = r % 3 == 0 ? 0.7f : FLT_MAX;
                bool ambiguous = false;
                const Hit truth = oracle.cast(origin, direction, tNear, tFar, mode, ambiguous);
                if (ambiguous)
                    continue;
                int triangle = -1;
                // Starting values that no hit would give, so that a write to the distance on a
                // miss shows up below.
                float distance = FLT_MAX, u = -1, v = -1;
                const bool hit =
                    tracer.intersect(origin, direction, tNear, tFar, mode, &triangle, &distance, &u, &v, nullptr);
                ++compared;
                ASSERT_EQ(hit, truth.triangle != -1) << "mode " << mode << " ray " << r;
                if (!hit) {
                    EXPECT_EQ(triangle, -1) << "a miss leaves the outputs alone";
                    EXPECT_EQ(distance, FLT_MAX);
                    continue;
                }
                ++hits;
                EXPECT_EQ(triangle, truth.triangle) << "mode " << mode << " ray " << r;
                EXPECT_NEAR(distance, truth.t, 1e-4);
                EXPECT_NEAR(u, truth.u, 1e-4);
                EXPECT_NEAR(v, truth.v, 1e-4);
            }
        }
    }
    // Keeps the test from passing on too little evidence: at most 399 of the 3200 rays may be
    // dropped as ambiguous, and over 500 of the rest must hit something.
    EXPECT_GT(compared, 2800);
    EXPECT_GT(hits, 500);
}

// The triangle's front faces +z, so the rays coming down from z = 1 meet the front and those going
// up from z = -1 meet the back. Modes 5 and -3 must cull nothing. The output pointers are all
// null, so a caller may ask for the yes or no alone.
TEST(VRayTracerEmbree, CullingKeepsOneSideOfTheFront)
{
    VRayTracerEmbree tracer(unitTriangleAt(), oneTriangle(), true);
    struct Case
    {
        QVector3D origin;
        QVector3D direction;
        int mode;
        bool hit;
    } cases[] = {
        {QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 0, true},
        {QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 1, false},
        {QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 2, true},
        {QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 5, true},
        {QVector3D(0.2f, 0.2f, -1), QVector3D(0, 0, 1), 0, true},
        {QVector3D(0.2f, 0.2f, -1), QVector3D(0, 0, 1), 1, true},
        {QVector3D(0.2f, 0.2f, -1), QVector3D(0, 0, 1), 2, false},
        {QVector3D(0.2f, 0.2f, -1), QVector3D(0, 0, 1), -3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            tracer.intersect(c.origin, c.direction, 0.0f, FLT_MAX, c.mode, nullptr, nullptr, nullptr, nullptr, nullptr),
            c.hit)
            << c.origin.z() << " mode " << c.mode;
}

TEST(VRayTracerEmbree, HitRecordAndGeometricNormalFromTheCorners)
{
    const QVector<QVector3D> corners{QVector3D(0, 0, 0), QVector3D(2, 0, 0), QVector3D(0, 4, 0)};
    VRayTracerEmbree tracer(corners, oneTriangle(), true);
    int triangle = -1;
    float distance = 0, u = 0, v = 0;
    QVector3D normal;
    // The ray falls 3 units at 2 per step, hence a distance of 1.5. It lands at (0.5, 1), which is
    // 0.25 of the edge of length 2 and 0.25 of the edge of length 4.
    ASSERT_TRUE(tracer.intersect(QVector3D(0.5f, 1.0f, 3.0f), QVector3D(0, 0, -2), 0.0f, FLT_MAX, 0, &triangle,
                                 &distance, &u, &v, &normal));
    EXPECT_EQ(triangle, 0);
    EXPECT_FLOAT_EQ(distance, 1.5f); // in units of the direction's length
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    // (P0 - P1) x (P2 - P0), against the front (P1 - P0) x (P2 - P0).
    EXPECT_EQ(normal, QVector3D(0, 0, -8));
}

// The ray points away from the triangle, so the surface lies at a negative distance and counts
// only if the range starts early enough. The distance must still be measured from the caller's
// origin, wherever the tracer starts its own ray.
TEST(VRayTracerEmbree, NegativeRayStartFindsASurfaceBehindTheOrigin)
{
    VRayTracerEmbree tracer(unitTriangleAt(), oneTriangle(), true);
    struct Case
    {
        float originZ;
        float tNear;
        bool hit;
        float distance;
    } cases[] = {{0.5f, -1.0f, true, -0.5f}, {5e-7f, -1e-6f, true, -5e-7f}, {0.5f, 0.0f, false, 0.0f}};
    for (const Case& c : cases) {
        float distance = 0.0f;
        const bool hit = tracer.intersect(QVector3D(0.2f, 0.2f, c.originZ), QVector3D(0, 0, 1), c.tNear, FLT_MAX, 0,
                                          nullptr, &distance, nullptr, nullptr, nullptr);
        ASSERT_EQ(hit, c.hit) << c.originZ;
        if (hit) {
            // Tight enough for the second case: an answer rounded to 0 would be 5e-7 off and fail.
            EXPECT_NEAR(distance, c.distance, 1e-7f);
        }
    }
}

TEST(VRayTracerEmbree, SegmentEndingBeforeTheSurfaceMisses)
{
    // The surface lies at distance 1. The three rays fail for different reasons: a range ending at
    // 0.9, a range whose start lies past its end, and an origin that is not a number.
    VRayTracerEmbree tracer(unitTriangleAt(), oneTriangle(), true);
    EXPECT_FALSE(tracer.intersect(QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 0.0f, 0.9f, 0, nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
    EXPECT_FALSE(tracer.intersect(QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 2.0f, 1.0f, 0, nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
    EXPECT_FALSE(tracer.intersect(QVector3D(std::nanf(""), 0.2f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, nullptr,
                                  nullptr, nullptr, nullptr, nullptr));
}

TEST(VRayTracerEmbree, MaskedNearTriangleRevealsTheOneBehind)
{
    // Triangle 1 lies one unit below triangle 0, and both turn their front to the ray, so mode 2
    // keeps them and only the mask decides which is hit.
    QVector<QVector3D> v = unitTriangleAt(0.0f) + unitTriangleAt(-1.0f);
    VRayTracerEmbree tracer(v, {0, 1, 2, 3, 4, 5}, false);
    int triangle = -1;
    auto cast = [&] {
        // Reset before each cast, so that an index left from the cast before cannot pass for a new
        // hit.
        triangle = -1;
        return tracer.intersect(QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 2, &triangle, nullptr,
                                nullptr, nullptr, nullptr);
    };
    ASSERT_TRUE(cast());
    EXPECT_EQ(triangle, 0);
    EXPECT_TRUE(tracer.setTriangleMask({false, true}));
    EXPECT_TRUE(tracer.hasTriangleMask());
    ASSERT_TRUE(cast());
    EXPECT_EQ(triangle, 1);
    EXPECT_TRUE(tracer.setTriangleMask({false, false}));
    EXPECT_FALSE(cast());
    EXPECT_FALSE(tracer.setTriangleMask({true})) << "one entry per triangle";
    EXPECT_FALSE(cast()) << "a refused mask leaves the old one";
    tracer.clearTriangleMask();
    EXPECT_FALSE(tracer.hasTriangleMask());
    ASSERT_TRUE(cast());
    EXPECT_EQ(triangle, 0);
}

// Two triangles split the unit square along its diagonal from (0, 0) to (1, 1). The point (0.25,
// 0.75) lies above the diagonal and so belongs to triangle 1, whose corners are vertices 0, 2 and
// 3.
TEST(VRayTracerEmbree, FlatLayoutFindsTheTriangleUnderAPoint)
{
    const QVector<QVector2D> uv{QVector2D(0, 0), QVector2D(1, 0), QVector2D(1, 1), QVector2D(0, 1)};
    VRayTracerEmbree tracer(uv, {0, 1, 2, 0, 2, 3});
    int triangle = -1;
    float u = 0, v = 0;
    ASSERT_TRUE(tracer.intersect(QVector3D(0.25f, 0.75f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, &triangle, nullptr,
                                 &u, &v, nullptr));
    EXPECT_EQ(triangle, 1);
    // (0.25, 0.75) = (1-u-v) (0,0) + u (1,1) + v (0,1)
    EXPECT_NEAR(u, 0.25f, 1e-6f);
    EXPECT_NEAR(v, 0.5f, 1e-6f);
}

// Both triangles start in the same place and are then moved apart, so each later ray can meet just
// one of them and the index tells which geometry the tracer is using.
TEST(VRayTracerEmbree, UpdatedVerticesAndMaskCarryIntoAClone)
{
    QVector<QVector3D> v = unitTriangleAt(0.0f) + unitTriangleAt(0.0f);
    VRayTracerEmbree tracer(v, {0, 1, 2, 3, 4, 5}, false);
    for (int i = 0; i < 3; ++i)
        v[i] += QVector3D(5, 0, 0); // triangle 0 moves away
    v[4] = QVector3D(3, 0, 0);      // triangle 1 grows to the right
    ASSERT_TRUE(tracer.updateVertices(v));
    v[3] = QVector3D(100, 100, 100); // the caller's later edits do not reach the tracer
    int triangle = -1;
    // Triangle 1 now has corners (0, 0), (3, 0) and (0, 1). At (2, 0.1) its weights are u = 2/3
    // and v = 0.1, which is inside, while the old unit triangle ended at x = 1.
    ASSERT_TRUE(tracer.intersect(QVector3D(2, 0.1f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, &triangle, nullptr,
                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(triangle, 1);
    ASSERT_TRUE(tracer.intersect(QVector3D(5.2f, 0.2f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, &triangle, nullptr,
                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(triangle, 0);

    // Leaves only the moved triangle 0, so in the clone the ray at x = 2 must miss and the one at
    // x = 5.2 must hit. A clone lacking either the mask or the new positions fails one of the two.
    ASSERT_TRUE(tracer.setTriangleMask({true, false}));
    std::unique_ptr<Velm::VRayTracer> copy(tracer.clone());
    ASSERT_TRUE(copy->isValid());
    EXPECT_FALSE(copy->intersect(QVector3D(2, 0.1f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, nullptr, nullptr,
                                 nullptr, nullptr, nullptr))
        << "the clone keeps the mask";
    EXPECT_TRUE(copy->intersect(QVector3D(5.2f, 0.2f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, nullptr, nullptr,
                                nullptr, nullptr, nullptr))
        << "the clone sees the moved triangle";
    EXPECT_FALSE(tracer.updateVertices(unitTriangleAt())) << "another vertex count";
}

// Embree may load 16 bytes for a vertex of 12, so memory past the last vertex must be readable.
// Three vertices fill 36 bytes, and the load of the last one, starting at byte 24, runs to byte
// 40. Spare capacity in the vector covers that; without it the tracer has to hold a copy that has
// some.
TEST(VRayTracerEmbree, SharedBuffersGetAReadableTail)
{
    QVector<QVector3D> roomy = unitTriangleAt();
    roomy.reserve(8);
    VRayTracerEmbree shared(roomy, oneTriangle(), true);
    EXPECT_EQ(shared.vertices().constData(), roomy.constData()) << "no copy when the tail is readable";

    QVector<QVector3D> tight = unitTriangleAt();
    tight.squeeze();
    // Without an exactly full buffer the copy checked below would not be required.
    ASSERT_EQ(tight.capacity(), tight.size());
    VRayTracerEmbree copied(tight, oneTriangle(), true);
    EXPECT_NE(copied.vertices().constData(), tight.constData());
    EXPECT_GT(copied.vertices().capacity(), copied.vertices().size());
    EXPECT_TRUE(copied.intersect(QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, nullptr, nullptr,
                                 nullptr, nullptr, nullptr));
}

// Indices past the last vertex or below zero make the tracer invalid, with a message, and queries
// on it simply miss. Two indices form no whole triangle, which counts as a valid mesh with nothing
// to hit.
TEST(VRayTracerEmbree, BadMeshIsReportedAndEmptyMeshMisses)
{
    VRayTracerEmbree broken(unitTriangleAt(), {0, 1, 7}, true);
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.errorMessage().isEmpty());
    EXPECT_FALSE(broken.intersect(QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
    VRayTracerEmbree negative(unitTriangleAt(), {0, -1, 2}, true);
    EXPECT_FALSE(negative.isValid());

    VRayTracerEmbree empty(unitTriangleAt(), {0, 1}, true);
    EXPECT_TRUE(empty.isValid()) << qPrintable(empty.errorMessage());
    EXPECT_FALSE(empty.intersect(QVector3D(0.2f, 0.2f, 1), QVector3D(0, 0, -1), 0.0f, FLT_MAX, 0, nullptr, nullptr,
                                 nullptr, nullptr, nullptr));
}

TEST(VRayTracerEmbree, ConcurrentQueriesAgreeWithSerialOnes)
{
    const Oracle soup = triangleSoup(200, 3);
    VRayTracerEmbree tracer(soup.vertices, soup.triangles, true);
    // Accepts every triangle, so the answers do not change but the queries run with a mask set.
    tracer.setTriangleMask(QVector<bool>(200, true));
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-1.5f, 1.5f);
    QVector<QVector3D> origins, directions;
    for (int i = 0; i < 2000; ++i) {
        origins.append(QVector3D(d(rng), d(rng), d(rng)));
        directions.append(QVector3D(d(rng), d(rng), d(rng)));
    }
    // Casts every step-th ray from first on and writes to the slot of that ray. With a step of 4,
    // threads 0 to 3 fill 500 separate slots each, so no two write the same element. A miss leaves
    // the slot at -1, and misses are compared too.
    auto castAll = [&](int first, int step, int* out) {
        for (int i = first; i < origins.size(); i += step)
            tracer.intersect(origins[i], directions[i], 0.0f, FLT_MAX, 2, &out[i], nullptr, nullptr, nullptr, nullptr);
    };
    QVector<int> serial(origins.size(), -1), parallel(origins.size(), -1);
    castAll(0, 1, serial.data());
    // Calling data() inside the threads could make them detach the vector at the same time.
    int* shared = parallel.data(); // detached before the threads write
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { castAll(t, 4, shared); });
    // All writes must be finished before the results are compared.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(serial, parallel);
}
