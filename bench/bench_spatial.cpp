// Spatial search speed against peers measured in the same run: KD-tree
// build and nearest queries against nanoflann on a million scan-like points
// (queries near the surface and from afar) and on a real scanned mesh's
// vertices when the test data is present (queries near and far as well),
// closest points on a mesh against brute force (small meshes) and Embree's
// own point query (a million triangles), and ray casts through the tracer
// (with and without its filter) against bare Embree calls.
#include "mesh/ObjReader.h"
#include "spatial/ClosestPointsOnMesh.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"
#include "spatial/SBVHMultithreadRecursiveBuilder.h"
#include "spatial/SBVHTree.h"
#include "spatial/VRayTracerEmbree.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <nanoflann.hpp>
#include <omp.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace {

// Each benchmark prepares its input, then times only its state loop, and the peer benchmark
// repeats the same steps on the same input. Input comes from a bumpy sphere generator and from
// query and ray generators with fixed seeds, so both sides of a comparison see identical points,
// queries and rays within a run. The large inputs are function statics, built at first use and
// shared by later benchmarks. Results are summed or handed to DoNotOptimize so that the compiler
// cannot drop the work. Setup that should stay out of the figures has to come before the loop,
// since whatever is created inside it is timed along with its destruction.
struct Mesh
{
    QVector<QVector3D> vertices;
    QVector<int> triangles;
};

// A bumpy closed surface sampled like a scan: rings x segments quads.
Mesh bumpySphere(int rings, int segments)
{
    // Vertices are stored ring by ring, so vertex s of ring r has index r * segments + s. The
    // first and last rings collapse to the poles, where all their vertices coincide or nearly so,
    // which leaves triangles without area there.
    Mesh m;
    m.vertices.reserve((rings + 1) * segments + 1);
    for (int r = 0; r <= rings; ++r) {
        const double theta = M_PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * M_PI * s / segments;
            // The bumps keep the radius between 0.95 and 1.05. The sine factor vanishes at both
            // poles, so all vertices of a pole ring get the same radius.
            const double radius = 1.0 + 0.05 * std::sin(7 * theta) * std::cos(5 * phi);
            m.vertices.append(QVector3D(radius * std::sin(theta) * std::cos(phi),
                                        radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta)));
        }
    }
    m.triangles.reserve(rings * segments * 6);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The modulo closes each ring: with 1000 segments, the cell at s = 999 takes its
            // right-hand corner from s = 0 of the same ring. No seam vertices are needed, and
            // neighbouring cells share their indices.
            const int a = r * segments + s, b = r * segments + (s + 1) % segments;
            // Two triangles per cell, both with the same winding, so the count is 2 * rings *
            // segments. For example, 500 rings of 1000 segments give exactly 1,000,000 triangles.
            m.triangles << a << a + segments << b << b << a + segments << b + segments;
        }
    return m;
}

QVector<QVector3D> scanPoints()
{
    // Generated once, on the first call; later calls return an implicitly shared copy. The 701
    // rings of 1428 vertices make 1,001,028 points.
    static const QVector<QVector3D> points = [] {
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(0.0f, 0.002f);
        QVector<QVector3D> p = bumpySphere(700, 1428).vertices; // about a million
        for (QVector3D& v : p)
            v += QVector3D(noise(rng), noise(rng), noise(rng));
        return p;
    }();
    return points;
}

// n points in uniformly random directions from the centre, at the radii
// that radius draws (one draw after each direction, in that order).
template <typename Radius>
QVector<QVector3D> queriesAround(int n, unsigned seed, Radius radius)
{
    // The generator is local and seeded by the caller, so equal arguments give equal queries. The
    // peer benchmarks rely on this to search for the same points.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    QVector<QVector3D> q;
    q.reserve(n);
    while (q.size() < n) {
        QVector3D dir(d(rng), d(rng), d(rng));
        // Keeping only points inside the unit ball makes the directions uniform; the whole cube
        // would favour its corners. For example, (0.9, 0.9, 0.9) has squared length 2.43 and is
        // drawn again. Points closer than 0.01 to the centre are dropped too, as normalising them
        // would be imprecise. A rejected point uses up no radius draw.
        if (dir.lengthSquared() < 1e-4f || dir.lengthSquared() > 1.0f)
            continue;
        q.append(dir.normalized() * radius(rng));
    }
    return q;
}

// The offset is measured from the unit sphere, not from the bumpy surface, which itself lies up to
// 0.05 away from it. Even a query with a tiny offset can therefore be some distance from the
// nearest vertex.
QVector<QVector3D> queriesNear(int n, float spread, unsigned seed)
{
    std::normal_distribution<float> off(0.0f, spread);
    return queriesAround(n, seed, [&](std::mt19937& rng) { return 1.0f + off(rng); });
}

const Mesh& millionTriangles()
{
    static const Mesh m = bumpySphere(500, 1000);
    return m;
}

// Adapter through which nanoflann reads the points in place. It holds only a pointer, so the
// vector must outlive both this object and any tree built over it, and must not change meanwhile.
struct Cloud
{
    const QVector<QVector3D>* points;
    size_t kdtree_get_point_count() const { return size_t(points->size()); }
    float kdtree_get_pt(size_t i, size_t dim) const { return (*points)[int(i)][int(dim)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        // False tells nanoflann that no bounding box is ready, so it computes one from the points
        // itself.
        return false;
    }
};
using NanoTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3, int>;

// --- KD-tree -------------------------------------------------------------

void BM_KDTreeBuild(benchmark::State& state)
{
    const QVector<QVector3D> points = scanPoints();
    for (auto _ : state) {
        // The unique_ptr owns the tree and deletes it at the end of each iteration, so the time
        // covers the build and the release. The nanoflann benchmark likewise destroys its tree
        // inside the loop.
        std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(points, int(state.range(0))));
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(BM_KDTreeBuild)->ArgName("leaf")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_KDTreeBuild_nanoflann(benchmark::State& state)
{
    const QVector<QVector3D> points = scanPoints();
    Cloud cloud{&points};
    for (auto _ : state) {
        NanoTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(size_t(state.range(0))));
        benchmark::DoNotOptimize(&tree);
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(BM_KDTreeBuild_nanoflann)->ArgName("leaf")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Queries at 1 to 9 radii outside the unit sphere around the cloud.
QVector<QVector3D> queriesFar(int n, unsigned seed)
{
    std::uniform_real_distribution<float> r(2.0f, 10.0f);
    return queriesAround(n, seed, [&](std::mt19937& rng) { return r(rng); });
}

// The vertices of a real scanned mesh from the test data, scaled into the
// unit ball like the synthetic cloud; empty when the data is absent.
const QVector<QVector3D>& realScanPoints()
{
    // The file is read and scaled once. A failed read is cached as an empty vector too, which the
    // callers test for before building a tree.
    static const QVector<QVector3D> points = [] {
        QVector<QVector3D> vertices;
        QVector<QVector2D> texCoords;
        QVector<int> indices, texIndices, starts, sizes, groups, materials;
        QVector<QString> groupNames, materialNames;
        QString library, error;
        if (!readObjFile(QStringLiteral(ORLIM_TESTDATA_DIR "/spot/spot_triangulated.obj"), vertices, texCoords, indices,
                         texIndices, starts, sizes, groups, groupNames, materials, materialNames, library, error,
                         false))
            return QVector<QVector3D>();
        // The centre is the mean of the vertices, not the middle of their bounding box. Dividing
        // each term before adding keeps the running sum about as small as the coordinates, which
        // suits float precision.
        QVector3D centre;
        for (const QVector3D& v : vertices)
            centre += v / float(vertices.size());
        // The largest distance from the centre becomes the scale, so the farthest vertex ends at
        // distance 1 and the others within it. If that distance were 4, a vertex 2 away from the
        // centre would end at 0.5.
        float radius = 0.0f;
        for (const QVector3D& v : vertices)
            radius = std::max(radius, (v - centre).length());
        for (QVector3D& v : vertices)
            v = (v - centre) / radius;
        return vertices;
    }();
    return points;
}

// range(0): leaf size; range(1): 0 near the surface, 1 from afar.
QVector<QVector3D> nearestQueries(const benchmark::State& state)
{
    // Both query sets are placed around the unit sphere whichever cloud is searched, and their
    // seeds are fixed, so our tree and nanoflann answer the same 100,000 queries.
    return state.range(1) == 0 ? queriesNear(100000, 0.01f, 2) : queriesFar(100000, 3);
}

// Ours over points; the answers' distances are compared once with
// nanoflann's, outside the timing ("mismatches" must be 0).
void kdTreeNearest(benchmark::State& state, const QVector<QVector3D>& points)
{
    // Returning here skips the benchmark with a message instead of failing the run, and keeps both
    // trees from being built over no points.
    if (points.isEmpty()) {
        state.SkipWithError("test data absent");
        return;
    }
    std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(points, int(state.range(0))));
    const QVector<QVector3D> queries = nearestQueries(state);
    for (auto _ : state) {
        // The found indices are added up so that every search has a visible effect and cannot be
        // optimised away; the sum itself has no meaning.
        long sum = 0;
        for (const QVector3D& q : queries)
            sum += tree->findNearestPointInd(q, points);
        benchmark::DoNotOptimize(sum);
    }
    Cloud cloud{&points};
    NanoTree peer(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(size_t(state.range(0))));
    int mismatches = 0;
    for (const QVector3D& q : queries) {
        // The distances are compared, not the indices, because two points equally far from the
        // query are both right answers. The test is exact: nanoflann's L2 adaptor gives squared
        // distances, so ours must be squared as well and round to the same float to count as a
        // match.
        float ours = 0.0f, theirs = 0.0f;
        int index = -1;
        tree->findNearestPointInd(q, points, &ours);
        const float p[3] = {q.x(), q.y(), q.z()};
        peer.knnSearch(p, 1, &index, &theirs);
        mismatches += ours != theirs;
    }
    state.counters["mismatches"] = mismatches;
    state.SetItemsProcessed(state.iterations() * queries.size());
}

void kdTreeNearestNanoflann(benchmark::State& state, const QVector<QVector3D>& points)
{
    if (points.isEmpty()) {
        state.SkipWithError("test data absent");
        return;
    }
    Cloud cloud{&points};
    NanoTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(size_t(state.range(0))));
    const QVector<QVector3D> queries = nearestQueries(state);
    for (auto _ : state) {
        long sum = 0;
        for (const QVector3D& q : queries) {
            int index = -1;
            float d = 0.0f;
            // knnSearch takes the coordinates as a plain array, so they are copied out for each
            // query, inside the timing.
            const float p[3] = {q.x(), q.y(), q.z()};
            tree.knnSearch(p, 1, &index, &d);
            sum += index;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * queries.size());
}

void BM_KDTreeNearest(benchmark::State& state)
{
    // The vector returned here is a temporary that lives until the call ends, which is long enough
    // for the pointer that Cloud keeps to it.
    kdTreeNearest(state, scanPoints());
}
void BM_KDTreeNearest_nanoflann(benchmark::State& state)
{
    kdTreeNearestNanoflann(state, scanPoints());
}
void BM_KDTreeNearestRealScan(benchmark::State& state)
{
    kdTreeNearest(state, realScanPoints());
}
void BM_KDTreeNearestRealScan_nanoflann(benchmark::State& state)
{
    kdTreeNearestNanoflann(state, realScanPoints());
}
BENCHMARK(BM_KDTreeNearest)->ArgNames({"leaf", "far"})->ArgsProduct({{1, 10}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KDTreeNearest_nanoflann)
    ->ArgNames({"leaf", "far"})
    ->ArgsProduct({{1, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KDTreeNearestRealScan)
    ->ArgNames({"leaf", "far"})
    ->ArgsProduct({{10}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KDTreeNearestRealScan_nanoflann)
    ->ArgNames({"leaf", "far"})
    ->ArgsProduct({{10}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// --- Closest points on a mesh ----------------------------------------------

void BM_ClosestPointsSmallMesh(benchmark::State& state)
{
    // Twice as many segments as rings: 16 rings give 16 * 32 * 2 = 1024 triangles and 32 rings
    // give 4096. The brute force benchmark builds the same mesh and queries.
    const Mesh m = bumpySphere(int(state.range(0)), 2 * int(state.range(0)));
    const QVector<QVector3D> queries = queriesNear(1000, 0.05f, 3);
    // The call gets the bare mesh and no prepared tree, so any setup it does for the search counts
    // in every iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize(SBVH::closestPointsOnMesh(queries, m.vertices, m.triangles));
    state.SetItemsProcessed(state.iterations() * queries.size());
}
BENCHMARK(BM_ClosestPointsSmallMesh)->ArgName("rings")->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_ClosestPointsSmallMesh_BruteForce(benchmark::State& state)
{
    const Mesh m = bumpySphere(int(state.range(0)), 2 * int(state.range(0)));
    const QVector<QVector3D> queries = queriesNear(1000, 0.05f, 3);
    for (auto _ : state) {
        QVector<int> found;
        for (const QVector3D& q : queries) {
            // Every triangle is measured for each query, about a million distance computations per
            // iteration at 16 rings. The strict comparison below keeps the lowest triangle index
            // on a tie, and a NaN distance would never replace the best one.
            float best = FLT_MAX;
            int bestT = -1;
            for (int t = 0; t < m.triangles.size() / 3; ++t) {
                const float d =
                    (SBVH::closestPointOnTriangle(m.vertices[m.triangles[3 * t]], m.vertices[m.triangles[3 * t + 1]],
                                                  m.vertices[m.triangles[3 * t + 2]], q)
                     - q)
                        .length();
                if (d < best) {
                    best = d;
                    bestT = t;
                }
            }
            found.append(bestT);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * queries.size());
}
BENCHMARK(BM_ClosestPointsSmallMesh_BruteForce)->ArgName("rings")->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_ClosestPointsBuild(benchmark::State& state)
{
    const Mesh& m = millionTriangles();
    for (auto _ : state) {
        // Settings, builder and tree are all made anew in each iteration, in this order because
        // each is constructed from the one before. The leaf size is the one BM_ClosestPointsQuery
        // uses, so this is the build cost of the tree timed there.
        SBVH::SBVHBuildSettings settings;
        settings.vertices = m.vertices;
        settings.triangleIndices = m.triangles;
        settings.threadCount = int(state.range(0));
        settings.maxLeafSize = SBVH::kClosestPointsLeafSize;
        SBVH::SBVHMultithreadRecursiveBuilder builder(settings);
        SBVH::SBVHTree tree(builder);
        benchmark::DoNotOptimize(tree.root);
    }
    state.SetItemsProcessed(state.iterations() * m.triangles.size() / 3);
}
// Wall-clock time is needed here: the default CPU time covers only the main thread and would miss
// work done on other threads.
BENCHMARK(BM_ClosestPointsBuild)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Owns an Embree device and a committed scene holding one triangle mesh. Since the destructor
// releases both handles, an object must not be copied. With a single geometry in mesh order, a
// primitive ID from Embree is directly the triangle's index in Mesh.
struct EmbreeScene
{
    explicit EmbreeScene(const Mesh& m, RTCBuildQuality quality = RTC_BUILD_QUALITY_HIGH)
    {
        device = rtcNewDevice(nullptr);
        scene = rtcNewScene(device);
        rtcSetSceneBuildQuality(scene, quality);
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Copies, padded by Embree itself.
        float* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), size_t(m.vertices.size())));
        // One block copy is enough because QVector3D is three packed floats, which matches the
        // 12-byte stride given above.
        std::memcpy(v, m.vertices.constData(), sizeof(QVector3D) * size_t(m.vertices.size()));
        unsigned* i = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), size_t(m.triangles.size() / 3)));
        // The indices are never negative, so the int values have the same bits as the unsigned
        // ones Embree expects.
        std::memcpy(i, m.triangles.constData(), sizeof(int) * size_t(m.triangles.size()));
        // The buffers must be filled before this commit, and the geometry attached before the
        // scene's commit, which builds the acceleration structure.
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        // Attaching gave the scene its own reference, so dropping this one leaves the scene as the
        // geometry's owner.
        rtcReleaseGeometry(g);
        rtcCommitScene(scene);
    }
    ~EmbreeScene()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    RTCDevice device;
    RTCScene scene;
};

void BM_ClosestPointsBuild_Embree(benchmark::State& state)
{
    const Mesh& m = millionTriangles();
    for (auto _ : state) {
        // The constructor also creates a device and copies the mesh into Embree's buffers, so
        // those steps are timed together with the build itself.
        EmbreeScene scene(m);
        benchmark::DoNotOptimize(scene.scene);
    }
    state.SetItemsProcessed(state.iterations() * m.triangles.size() / 3);
}
BENCHMARK(BM_ClosestPointsBuild_Embree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClosestPointsQuery(benchmark::State& state)
{
    const Mesh& m = millionTriangles();
    // The tree is built before the loop, with as many threads as OpenMP allows, so only the
    // queries are timed.
    SBVH::SBVHBuildSettings settings;
    settings.vertices = m.vertices;
    settings.triangleIndices = m.triangles;
    settings.threadCount = omp_get_max_threads();
    settings.maxLeafSize = SBVH::kClosestPointsLeafSize;
    SBVH::SBVHMultithreadRecursiveBuilder builder(settings);
    SBVH::SBVHTree tree(builder);
    const QVector<QVector3D> queries = queriesNear(20000, 0.05f, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(SBVH::closestPointsOnTree(queries, tree));
    state.SetItemsProcessed(state.iterations() * queries.size());
}
BENCHMARK(BM_ClosestPointsQuery)->Unit(benchmark::kMillisecond);

// Carries the mesh into the callback and the best triangle back out, through the query's user
// pointer. One is made for each query; the triangle stays -1 if none is accepted.
struct PointQueryResult
{
    const Mesh* mesh;
    float distance;
    int triangle;
};

// Embree calls this for each candidate triangle while it walks the scene. Shrinking the query
// radius and returning true tells it to skip anything farther away. With an infinite radius at
// first, a triangle at 0.2 is accepted, one at 0.3 is then refused, and one at 0.1 replaces the
// first.
bool closestTriangleCallback(RTCPointQueryFunctionArguments* args)
{
    auto* result = static_cast<PointQueryResult*>(args->userPtr);
    const QVector<QVector3D>& v = result->mesh->vertices;
    // Three indices per triangle, so primitive 5 reads entries 15, 16 and 17.
    const int* c = result->mesh->triangles.constData() + 3 * args->primID;
    const QVector3D p(args->query->x, args->query->y, args->query->z);
    const float d = (SBVH::closestPointOnTriangle(v[c[0]], v[c[1]], v[c[2]], p) - p).length();
    if (d < args->query->radius) {
        args->query->radius = d;
        result->distance = d;
        result->triangle = int(args->primID);
        return true;
    }
    return false;
}

void BM_ClosestPointsQuery_Embree(benchmark::State& state)
{
    const Mesh& m = millionTriangles();
    EmbreeScene scene(m);
    const QVector<QVector3D> queries = queriesNear(20000, 0.05f, 4);
    for (auto _ : state) {
        long sum = 0;
        for (const QVector3D& q : queries) {
            // The query is filled anew each time because the callback overwrites its radius; a
            // leftover radius would hide triangles from the next query.
            RTCPointQuery query;
            query.x = q.x();
            query.y = q.y();
            query.z = q.z();
            // No limit at the start, so the first triangle with a finite distance is accepted and
            // the search narrows from there.
            query.radius = std::numeric_limits<float>::infinity();
            query.time = 0.0f;
            RTCPointQueryContext context;
            rtcInitPointQueryContext(&context);
            PointQueryResult result{&m, FLT_MAX, -1};
            rtcPointQuery(scene.scene, &query, &context, closestTriangleCallback, &result);
            sum += result.triangle;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * queries.size());
}
BENCHMARK(BM_ClosestPointsQuery_Embree)->Unit(benchmark::kMillisecond);

// --- Rays -----------------------------------------------------------------

struct Rays
{
    // Parallel arrays: entry i of both describes ray i.
    QVector<QVector3D> origins, directions;
};

Rays inwardRays(int n)
{
    Rays r;
    const QVector<QVector3D> starts = queriesNear(n, 0.0f, 5);
    std::mt19937 rng(6);
    std::normal_distribution<float> g(0.0f, 0.3f);
    for (const QVector3D& s : starts) {
        r.origins.append(s * 3.0f);
        // The jitter has a deviation of 0.3 * 0.3 = 0.09 per component, against a vector of about
        // length 1 towards the centre. Seen from a distance of 3, a unit sphere reaches asin(1/3),
        // about 19 degrees, to each side, so a ray tilted further than that misses it.
        r.directions.append((-s + QVector3D(g(rng), g(rng), g(rng)) * 0.3f).normalized());
    }
    return r;
}

// Arg: 0 no filter, 1 culling mode 2 through the filter, 2 a mask through the filter.
void BM_RayCast(benchmark::State& state)
{
    const Mesh& m = millionTriangles();
    Velm::VRayTracerEmbree tracer(m.vertices, m.triangles, true);
    // The mask needs one entry per triangle, hence the division by 3. All entries are true, so no
    // single triangle is treated differently from the rest.
    if (state.range(0) == 2)
        tracer.setTriangleMask(QVector<bool>(m.triangles.size() / 3, true));
    // Only argument 1 passes mode 2; arguments 0 and 2 both pass 0, so the mask is timed without
    // the culling mode.
    const int mode = state.range(0) == 1 ? 2 : 0;
    const Rays rays = inwardRays(100000);
    for (auto _ : state) {
        long hits = 0;
        for (int i = 0; i < rays.origins.size(); ++i)
            hits += tracer.intersect(rays.origins[i], rays.directions[i], 0.0f, FLT_MAX, mode, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * rays.origins.size());
}
BENCHMARK(BM_RayCast)->ArgName("filter")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RayCast_Embree(benchmark::State& state)
{
    const Mesh& m = millionTriangles();
    EmbreeScene scene(m);
    const Rays rays = inwardRays(100000);
    for (auto _ : state) {
        long hits = 0;
        for (int i = 0; i < rays.origins.size(); ++i) {
            // The struct starts uninitialised and Embree shortens tfar on a hit, so the fields are
            // set again for every ray. The range 0 to FLT_MAX is the same as in BM_RayCast.
            RTCRayHit rh;
            rh.ray.org_x = rays.origins[i].x();
            rh.ray.org_y = rays.origins[i].y();
            rh.ray.org_z = rays.origins[i].z();
            rh.ray.dir_x = rays.directions[i].x();
            rh.ray.dir_y = rays.directions[i].y();
            rh.ray.dir_z = rays.directions[i].z();
            rh.ray.tnear = 0.0f;
            rh.ray.tfar = FLT_MAX;
            rh.ray.time = 0.0f;
            // All bits are set so that the ray's mask does not exclude the geometry.
            rh.ray.mask = 0xFFFFFFFFu;
            rh.ray.id = 0;
            rh.ray.flags = 0;
            // Embree writes the geometry ID only on a hit, so it must be invalid beforehand: the
            // count below takes any other value as a hit.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            rtcIntersect1(scene.scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * rays.origins.size());
}
BENCHMARK(BM_RayCast_Embree)->Unit(benchmark::kMillisecond);

} // namespace
