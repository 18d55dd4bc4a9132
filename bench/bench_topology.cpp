// Connected components, manifold check and topology repair on meshes of about
// a million polygons, next to the textbook component numbering that rescans
// the polygon masks once per component ("_Literal" peers).

#include "mesh/IndexUtils.h"
#include "mesh/ManifoldCheck.h"
#include "mesh/MeshComponents.h"
#include "mesh/ObjReader.h"
#include "mesh/TopologyRepair.h"

#include <QFile>
#include <QHash>
#include <QVector2D>
#include <QVector3D>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Builds large test meshes and times component numbering, the manifold check and the repair on
// them. A mesh comes from grid(), brokenGrid(), separateTriangles() or the scan, and each BM_
// function hands one to runComponents(), runManifold() or runRepair(). The big meshes are
// function-local statics, made on first use before any timing starts and then shared read-only by
// later benchmarks. A mesh without polygons stands for absent test data, and the runners report it
// as skipped.
struct Mesh
{
    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<int> corners;
    QVector<int> texCorners;
    QVector<int> sizes;
    // Offsets into corners with a closing total: polygon p owns corners starts[p] to starts[p + 1]
    // - 1, so there is one more entry than polygons. A triangle followed by a quad gives 0, 3, 7.
    QVector<int> starts{0};
    // Both this array and materials are empty in every mesh the benchmarks receive.
    QVector<int> polygroups;
    QVector<int> materials;

    int polygonCount() const { return sizes.size(); }
    // Keeps corners, sizes and starts in step. It leaves texCorners alone, so a caller that wants
    // texture coordinates has to fill them itself.
    void add(std::initializer_list<int> polygon)
    {
        for (int v : polygon)
            corners.append(v);
        sizes.append(int(polygon.size()));
        starts.append(corners.size());
    }
};

Mesh grid(int n)
{
    // Vertices lie row by row, n + 1 to a row, and n must be positive because the texture
    // coordinates divide by it.
    Mesh m;
    m.vertices.reserve((n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            m.vertices.append(QVector3D(float(i), float(j), 0.0f));
    m.texCoords.reserve(m.vertices.size());
    for (const QVector3D& v : m.vertices)
        m.texCoords.append(QVector2D(v.x() / n, v.y() / n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The quad's lowest corner; the row above lies n + 1 further on. With n = 2, i = 1 and
            // j = 1, v is 4 and the quad is 4, 5, 8, 7.
            const int v = j * (n + 1) + i;
            m.add({v, v + 1, v + n + 2, v + n + 1});
        }
    // There is one texture coordinate per vertex in the same order, so the same indices serve
    // both.
    m.texCorners = m.corners;
    return m;
}

// The grid with a fault every `spacing` polygons: a triangle hanging on the
// polygon's first edge (an edge used three times) or a triangle touching its
// first vertex only (a bow tie), alternately.
Mesh brokenGrid(int n, int spacing)
{
    Mesh m = grid(n);
    // Read before the loop, because add() grows the mesh and the added triangles must not be given
    // faults of their own. With n = 1000 and spacing 997 the loop adds 1004 triangles, 502 of each
    // kind.
    const int polygons = m.polygonCount();
    for (int p = 0, k = 0; p < polygons; p += spacing, ++k) {
        const int a = m.corners[m.starts[p]];
        const int b = m.corners[m.starts[p] + 1];
        const int fresh = m.vertices.size();
        // Two vertices and two texture coordinates are added for either kind, which keeps both
        // arrays equally long. The hanging triangle uses only the first of them.
        m.vertices.append({QVector3D(0, 0, 1), QVector3D(0, 1, 1)});
        m.texCoords.append({QVector2D(0, 0), QVector2D(0, 1)});
        if (k % 2 == 0)
            m.add({a, b, fresh});
        else
            m.add({a, fresh, fresh + 1});
        // Copies the new triangle's three corners; the indices fit because the vertex and texture
        // coordinate arrays grew together.
        m.texCorners += m.corners.mid(m.corners.size() - 3);
    }
    return m;
}

// Split every polygon into quads at its centre and edge midpoints, over one
// corner array and its values; shared edges get one midpoint.
template <typename Value>
void subdivideTopology(const QVector<int>& starts, QVector<int>& corners, QVector<Value>& values)
{
    QHash<quint64, int> midpoints;
    QVector<int> out;
    // Returns the index of the edge's midpoint, appending its value the first time the edge is
    // met.
    auto midpoint = [&](int a, int b) {
        // The smaller index goes in the high half, so the edge gives the same key from both of its
        // polygons, which may walk it in opposite directions: 7-3 and 3-7 both become 3 in the
        // high half and 7 in the low.
        const quint64 key = (quint64(qMin(a, b)) << 32) | quint64(qMax(a, b));
        auto it = midpoints.find(key);
        if (it != midpoints.end())
            return it.value();
        values.append((values[a] + values[b]) * 0.5f);
        return midpoints[key] = values.size() - 1;
    };
    for (int p = 0; p + 1 < starts.size(); ++p) {
        const int s = starts[p];
        const int n = starts[p + 1] - s;
        Value centre{};
        for (int k = 0; k < n; ++k)
            centre += values[corners[s + k]];
        values.append(centre / float(n));
        const int c = values.size() - 1;
        for (int k = 0; k < n; ++k) {
            const int prev = corners[s + (k + n - 1) % n];
            const int here = corners[s + k];
            const int next = corners[s + (k + 1) % n];
            // One quad per old corner, keeping the polygon's direction of turning; an n-gon
            // therefore becomes n quads.
            out += {here, midpoint(here, next), c, midpoint(prev, here)};
        }
    }
    // Assigned only at the end, since the loop reads the old corners throughout.
    corners = out;
}

void subdivide(Mesh& m)
{
    // Both passes read the old starts, so these may change only afterwards. The passes emit quads
    // in the same order, so corners and texCorners still match entry by entry. Where two polygons
    // use different texture indices along a shared edge, each gets its own texture midpoint.
    subdivideTopology(m.starts, m.corners, m.vertices);
    if (!m.texCorners.isEmpty())
        subdivideTopology(m.starts, m.texCorners, m.texCoords);
    m.sizes = QVector<int>(m.corners.size() / 4, 4);
    m.starts = GeometryStack2::triangleStarts(0);
    // Every polygon is a quad now, so polygon p ends at 4 * (p + 1): 4, 8, 12 and so on.
    for (int p = 0; p < m.sizes.size(); ++p)
        m.starts.append(4 * (p + 1));
}

// The scanned cow, subdivided four times (about 750 000 quads); empty when
// the test data is absent.
const Mesh& scan()
{
    static const Mesh mesh = [] {
        Mesh m;
        QVector<QString> groupNames, materialNames;
        QString library, error;
        // Drops the default leading 0, so the reader is handed an empty array.
        m.starts.clear();
        if (!QFile::exists(ORLIM_TESTDATA_DIR "/spot/spot_quadrangulated.obj")
            || !readObjFile(ORLIM_TESTDATA_DIR "/spot/spot_quadrangulated.obj", m.vertices, m.texCoords, m.corners,
                            m.texCorners, m.starts, m.sizes, m.polygroups, groupNames, m.materials, materialNames,
                            library, error, false))
            return Mesh();
        // Each level makes four quads of a quad, so four levels multiply a mesh of quads by 256.
        for (int level = 0; level < 4; ++level)
            subdivide(m);
        // subdivide() does not carry these two arrays along, so they would still describe the mesh
        // as it was read.
        m.polygroups.clear();
        m.materials.clear();
        return m;
    }();
    return mesh;
}

const Mesh& grid1M()
{
    static const Mesh mesh = grid(1000);
    return mesh;
}

const Mesh& brokenGrid1M()
{
    static const Mesh mesh = brokenGrid(1000, 997);
    return mesh;
}

// n separate triangles: as many components as polygons.
Mesh separateTriangles(int n)
{
    Mesh m;
    for (int t = 0; t < n; ++t) {
        m.vertices.append({QVector3D(t, 0, 0), QVector3D(t, 1, 0), QVector3D(t, 0, 1)});
        m.add({3 * t, 3 * t + 1, 3 * t + 2});
    }
    return m;
}

// The component numbering as first written down: a fresh visited mask per
// fill, every polygon re-expanded each time it comes off the stack, and the
// whole polygon mask rescanned after each component.
QVector<int> literalComponents(const QVector<int>& corners, const QVector<int>& starts,
                               const Velm::VCompressedRows<int>& table, int& count)
{
    const int polygonCount = starts.size() - 1;
    QVector<int> result(polygonCount, 0);
    QVector<bool> done(polygonCount, false), current(polygonCount, false);
    // Serves as the next component's number during the loop and as the total at the end. Numbers
    // follow the lowest polygon index in each component.
    count = 0;
    for (int i = 0; i < polygonCount; ++i) {
        if (done[i])
            continue;
        QVector<bool> visited(polygonCount, false);
        QVector<int> stack{i};
        while (!stack.isEmpty()) {
            const int g = stack.takeLast();
            current[g] = true;
            visited[g] = true;
            // Polygons are neighbours when they share a vertex, so touching at a single corner is
            // enough to join them.
            for (int c = starts[g]; c < starts[g + 1]; ++c)
                for (const int* q = table.rowBegin(corners[c]); q != table.rowEnd(corners[c]); ++q)
                    if (!visited[*q])
                        stack.append(*q);
        }
        for (int j = 0; j < polygonCount; ++j)
            if (current[j]) {
                result[j] = count;
                done[j] = true;
                // Leaves the mask all false for the next fill.
                current[j] = false;
            }
        ++count;
    }
    return result;
}

void runComponents(benchmark::State& state, const Mesh& m, bool literal)
{
    if (m.polygonCount() == 0) {
        state.SkipWithError("test data not present");
        return;
    }
    int count = 0;
    for (auto _ : state) {
        // Built inside the timed loop for both variants, so the figures include the cost of the
        // table.
        const auto table = GeometryStack2::buildVertexPolygons(m.corners, m.starts, m.vertices.size());
        const QVector<int> ids = literal ? literalComponents(m.corners, m.starts, table, count)
                                         : GeometryStack2::computePolygonComponents(m.corners, m.starts, table, &count);
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["polygons"] = m.polygonCount();
    state.counters["components"] = count;
}

void runManifold(benchmark::State& state, const Mesh& m)
{
    if (m.polygonCount() == 0) {
        state.SkipWithError("test data not present");
        return;
    }
    for (auto _ : state) {
        // Fresh in each iteration, so no results carry over from the one before.
        QVector<int> edges, vertices;
        benchmark::DoNotOptimize(isManifold(m.corners, m.starts, m.vertices.size(), edges, vertices));
    }
    state.counters["polygons"] = m.polygonCount();
}

void runRepair(benchmark::State& state, const Mesh& source)
{
    if (source.polygonCount() == 0) {
        state.SkipWithError("test data not present");
        return;
    }
    int faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Mesh m = source;
        // Copying a QVector only shares its data. Detaching here makes the deep copies while the
        // clock is paused, so the repair's first write to these arrays does not pay for them.
        m.corners.detach();
        m.vertices.detach();
        m.texCorners.detach();
        m.texCoords.detach();
        state.ResumeTiming();
        QVector<bool> invalid, invalidUv;
        QVector<int> edges, uvEdges, vertices, uvs;
        const bool ok =
            checkAndRepairTopology(m.starts, m.sizes, m.corners, m.vertices, m.texCorners, m.texCoords, m.polygroups,
                                   m.materials, invalid, invalidUv, edges, uvEdges, vertices, uvs);
        if (!ok)
            state.SkipWithError("repair refused the mesh");
        // Counts the reported edges and vertices of the last iteration; the texture coordinate
        // lists are left out.
        faults = edges.size() + vertices.size();
    }
    state.counters["polygons"] = source.polygonCount();
    state.counters["faults"] = faults;
}

void BM_Components_Grid1M(benchmark::State& state)
{
    runComponents(state, grid1M(), false);
}
// The grid is a single component, so the mask is rescanned once and the repeated expansion of
// polygons makes up the difference.
void BM_Components_Grid1M_Literal(benchmark::State& state)
{
    runComponents(state, grid1M(), true);
}
void BM_Components_Scan(benchmark::State& state)
{
    runComponents(state, scan(), false);
}

void BM_Components_SeparateTriangles(benchmark::State& state)
{
    // The mesh is built before the runner starts its loop, so making it is not timed.
    runComponents(state, separateTriangles(int(state.range(0))), false);
}
void BM_Components_SeparateTriangles_Literal(benchmark::State& state)
{
    runComponents(state, separateTriangles(int(state.range(0))), true);
}

void BM_IsManifold_Grid1M(benchmark::State& state)
{
    runManifold(state, grid1M());
}
void BM_IsManifold_Scan(benchmark::State& state)
{
    runManifold(state, scan());
}
void BM_Repair_CleanGrid1M(benchmark::State& state)
{
    runRepair(state, grid1M());
}
void BM_Repair_BrokenGrid1M(benchmark::State& state)
{
    runRepair(state, brokenGrid1M());
}
void BM_Repair_Scan(benchmark::State& state)
{
    runRepair(state, scan());
}

} // namespace

BENCHMARK(BM_Components_Grid1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Components_Grid1M_Literal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Components_Scan)->Unit(benchmark::kMillisecond);
// Runs 1024, 4096 and 16384 triangles.
BENCHMARK(BM_Components_SeparateTriangles)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);
// Each triangle costs a new mask and a full rescan, so the work grows with the square of the
// count: 16384 triangles mean about 268 million mask entries per rescan pass over all components.
BENCHMARK(BM_Components_SeparateTriangles_Literal)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 14)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsManifold_Grid1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsManifold_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repair_CleanGrid1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repair_BrokenGrid1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repair_Scan)->Unit(benchmark::kMillisecond);
