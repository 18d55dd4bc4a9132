/*
 * Feeds broken and clean polygon meshes to the topology repair and checks both the repaired arrays
 * and the report of what was wrong. The repair changes the mesh in place, so tests that compare
 * with the input keep a copy first. Vertex corners and texture corners form two topologies over
 * the same polygon starts and sizes: removing a polygon affects both, while splitting a shared
 * value affects just one. expectSoundResult compares input, output and report with a brute-force
 * search; other tests pin exact results, refused input and single steps of the repair.
 */
#include "mesh/TopologyRepair.h"

#include "mesh/GeomStack.h"
#include "mesh/IndexUtils.h"
#include "mesh/ObjReader.h"
#include "tests/mesh/BruteForceTopology.h"
#include "tests/mesh/MeshFixtures.h"

#include <QFile>
#include <gtest/gtest.h>

using MeshFixtures::PolygonArrays;

namespace {

// Indices and flags refer to the mesh as it was before the repair: one flag per input polygon,
// edges named by a corner they start from, and vertices and texture coordinates by their old
// index.
struct Report
{
    QVector<bool> invalidPolygons;
    QVector<bool> invalidTexturePolygons;
    QVector<int> edgeCorners;
    QVector<int> textureEdgeCorners;
    QVector<int> vertices;
    QVector<int> texCoords;
};

// Overwrites a with the repaired mesh. When this returns false, the refusal test expects a and r
// to hold what they held before.
bool repair(PolygonArrays& a, Report& r, QString* message = nullptr)
{
    return checkAndRepairTopology(a.starts, a.sizes, a.corners, a.vertices, a.texCorners, a.texCoords, a.polygroups,
                                  a.materials, r.invalidPolygons, r.invalidTexturePolygons, r.edgeCorners,
                                  r.textureEdgeCorners, r.vertices, r.texCoords, message);
}

// Appends the polygons of b to a, with b's values offset past a's and, when
// glue is given, b's value i replaced by a's value glue[i] (>= 0).
void append(PolygonArrays& a, const PolygonArrays& b, const QVector<int>& glue = {})
{
    const int base = a.vertices.size();
    QVector<int> map(b.vertices.size());
    // Counts only values that are really added, so the new indices have no gaps. With 8 values in
    // a and glue {5, -1, 7}, b's values 0, 1, 2, 3 become 5, 8, 7, 9.
    int added = 0;
    for (int v = 0; v < b.vertices.size(); ++v) {
        if (v < glue.size() && glue[v] >= 0) {
            map[v] = glue[v];
        } else {
            map[v] = base + added++;
            a.vertices.append(b.vertices[v]);
        }
    }
    // Texture and attribute arrays are not merged; callers set the attributes afterwards so that
    // their lengths fit the new polygon count.
    for (int p = 0; p < b.polygonCount(); ++p) {
        for (int c = b.starts[p]; c < b.starts[p + 1]; ++c)
            a.corners.append(map[b.corners[c]]);
        a.sizes.append(b.sizes[p]);
        a.starts.append(a.corners.size());
    }
}

PolygonArrays withPolygonAttributes(PolygonArrays a)
{
    // Old entries go first so that both lists end up with one entry per polygon. Materials 100,
    // 101, 102 and so on are unique, which lets a test tell which polygon survived, while
    // polygroups repeat as 0, 1, 2.
    a.polygroups.clear();
    a.materials.clear();
    for (int p = 0; p < a.polygonCount(); ++p) {
        a.polygroups.append(p % 3);
        a.materials.append(100 + p);
    }
    return a;
}

// Polygons over vertexCount vertices at distinct positions.
PolygonArrays soup(std::initializer_list<std::initializer_list<int>> list, int vertexCount)
{
    PolygonArrays a;
    // x is the vertex number, so comparing positions later shows whether a corner still points at
    // the right vertex.
    for (int v = 0; v < vertexCount; ++v)
        a.vertices.append(QVector3D(float(v), float(v * v % 7), float(v % 3)));
    for (const auto& t : list)
        a.addPolygon(t);
    return a;
}

// The checks that must hold after any repair, each from first principles.
void expectSoundResult(const PolygonArrays& input, const PolygonArrays& out, const Report& r)
{
    // Arrays agree with each other.
    EXPECT_EQ(out.starts, MeshFixtures::startsFromSizes(out.sizes));
    EXPECT_EQ(out.starts.last(), out.corners.size());
    QString message;
    EXPECT_TRUE(GeometryStack2::validateCornerArrays(out.corners, out.starts, out.vertices.size(), &message))
        << message.toStdString();
    // No repeated values, no non-manifold edge or vertex, in either topology.
    for (bool flag : BruteForce::repeatedValuePolygons(out.corners, out.starts))
        EXPECT_FALSE(flag);
    const BruteForce::Faults faults = BruteForce::manifoldFaults(out.corners, out.starts, out.vertices.size());
    EXPECT_TRUE(faults.edgeCorners.empty());
    EXPECT_TRUE(faults.vertices.empty());
    QVector<int> edges, vertices;
    // The library's own test has to agree with the brute-force search on the same arrays.
    EXPECT_TRUE(isManifold(out.corners, out.starts, out.vertices.size(), edges, vertices));
    // Every vertex is referenced.
    std::vector<bool> used(size_t(out.vertices.size()), false);
    for (int v : out.corners)
        used[size_t(v)] = true;
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));

    // The report names, in the input's numbering, exactly what a brute-force
    // look at the input finds.
    const std::vector<bool> repeated = BruteForce::repeatedValuePolygons(input.corners, input.starts);
    // These flags cover repeated vertices only; a polygon dropped for its texture corners shows up
    // in the other list.
    EXPECT_EQ(std::vector<bool>(r.invalidPolygons.begin(), r.invalidPolygons.end()), repeated);
    std::vector<bool> removed = repeated;
    // Texture topology exists only when there are both indices and coordinates; otherwise the
    // output must hold neither.
    if (!input.texCorners.isEmpty() && !input.texCoords.isEmpty()) {
        const std::vector<bool> repeatedUv = BruteForce::repeatedValuePolygons(input.texCorners, input.starts);
        EXPECT_EQ(std::vector<bool>(r.invalidTexturePolygons.begin(), r.invalidTexturePolygons.end()), repeatedUv);
        // A polygon bad in either topology leaves both, since they share starts and sizes. This
        // must be merged before faults are searched, or an edge that is crowded only by a removed
        // polygon would count as a fault.
        for (size_t p = 0; p < removed.size(); ++p)
            removed[p] = removed[p] || repeatedUv[p];
        const BruteForce::Faults uvFaults =
            BruteForce::manifoldFaults(input.texCorners, input.starts, input.texCoords.size(), removed);
        EXPECT_EQ(std::set<int>(r.textureEdgeCorners.begin(), r.textureEdgeCorners.end()), uvFaults.edgeCorners);
        EXPECT_EQ(std::set<int>(r.texCoords.begin(), r.texCoords.end()), uvFaults.vertices);
    } else {
        EXPECT_TRUE(r.textureEdgeCorners.isEmpty() && r.texCoords.isEmpty());
        EXPECT_TRUE(out.texCorners.isEmpty() && out.texCoords.isEmpty());
    }
    const BruteForce::Faults inputFaults =
        BruteForce::manifoldFaults(input.corners, input.starts, input.vertices.size(), removed);
    EXPECT_EQ(std::set<int>(r.edgeCorners.begin(), r.edgeCorners.end()), inputFaults.edgeCorners);
    EXPECT_EQ(std::set<int>(r.vertices.begin(), r.vertices.end()), inputFaults.vertices);

    // The kept polygons come out in order with the same corner positions,
    // polygroups and materials.
    int q = 0;
    // q counts kept polygons: if input polygon 0 is removed, input polygon 1 is compared with
    // output polygon 0.
    for (int p = 0; p < input.polygonCount(); ++p) {
        if (removed[size_t(p)])
            continue;
        // Stops before an out-of-range read. ASSERT leaves this helper only, not the test that
        // called it.
        ASSERT_LT(q, out.polygonCount());
        ASSERT_EQ(out.sizes[q], input.sizes[p]);
        for (int k = 0; k < input.sizes[p]; ++k) {
            // Positions are compared rather than indices, because splitting and dropping vertices
            // renumber them. Using the same k on both sides also requires the corner order and the
            // first corner to be kept.
            EXPECT_EQ(out.vertices[out.corners[out.starts[q] + k]], input.vertices[input.corners[input.starts[p] + k]]);
            if (!out.texCorners.isEmpty()) {
                EXPECT_EQ(out.texCoords[out.texCorners[out.starts[q] + k]],
                          input.texCoords[input.texCorners[input.starts[p] + k]]);
            }
        }
        if (!input.polygroups.isEmpty()) {
            EXPECT_EQ(out.polygroups[q], input.polygroups[p]);
        }
        if (!input.materials.isEmpty()) {
            EXPECT_EQ(out.materials[q], input.materials[p]);
        }
        ++q;
    }
    EXPECT_EQ(q, out.polygonCount());
}

struct BrokenCase
{
    const char* name;
    PolygonArrays mesh;
};

std::vector<BrokenCase> brokenInputs()
{
    std::vector<BrokenCase> cases;
    // The triangles share vertex 0 but no edge, so the vertex has two separate fans.
    cases.push_back({"bow tie", soup({{0, 1, 2}, {0, 3, 4}}, 5)});
    // A manifold edge has at most two polygons; 0-1 has three here.
    cases.push_back({"edge used by three", soup({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, 5)});
    cases.push_back({"edge used by four", soup({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}}, 6)});
    // Just two polygons use edge 1-2, but both run from 1 to 2. Neighbours with matching
    // orientation pass a shared edge in opposite directions, which this pair does not.
    cases.push_back({"flipped neighbour", soup({{0, 1, 2}, {1, 2, 3}}, 4)});
    {
        PolygonArrays grid = MeshFixtures::quadGrid(3, 3);
        grid.addPolygon({5, 6, 5, 9}); // repeats vertex 5, not adjacently
        cases.push_back({"repeated vertex", grid});
    }
    {
        PolygonArrays grid = MeshFixtures::quadGrid(3, 2);
        grid.addPolygon({4, 5});    // two corners lying on an inner edge
        grid.addPolygon({1, 1, 2}); // collapsed triangle
        grid.addPolygon({8});       // single corner
        cases.push_back({"degenerate polygons", grid});
    }
    {
        PolygonArrays cubes = MeshFixtures::cubeOfQuads();
        // Second cube's vertex 0 is the first cube's vertex 7.
        append(cubes, MeshFixtures::cubeOfQuads(QVector3D(1, 1, 1)), {7});
        cubes.polygroups.clear();
        cases.push_back({"cubes sharing a corner", cubes});
    }
    {
        PolygonArrays cubes = MeshFixtures::cubeOfQuads();
        // The second cube, shifted by (1, 0, 1), shares the first cube's
        // edge 5-7 with its own edge 0-2.
        append(cubes, MeshFixtures::cubeOfQuads(QVector3D(1, 0, 1)), {5, -1, 7});
        // Four quads meet on the shared edge, two from each cube.
        cases.push_back({"cubes sharing an edge", cubes});
    }
    {
        PolygonArrays grid = MeshFixtures::quadGrid(4, 4);
        grid.addPolygon({6, 7, 22}); // a flap hanging on the inner edge 6-7
        grid.vertices.append(QVector3D(9, 9, 9));
        // Puts the new vertex in place of the 22 given above, so the flap hangs on the grid by
        // edge 6-7 alone, as that edge's third polygon.
        grid.corners.last() = grid.vertices.size() - 1;
        cases.push_back({"flap on a surface", grid});
    }
    {
        // Removing the first polygon renumbers the bow-tie vertex 2.
        PolygonArrays broken = soup({{0, 1, 0}, {2, 3, 4}, {2, 5, 6}}, 7);
        // Vertices 0 and 1 go with the removed polygon, so 2 gets a lower index in the output
        // while the report must still say 2.
        cases.push_back({"invalid polygon before a bow tie", broken});
    }
    for (BrokenCase& c : cases)
        c.mesh = withPolygonAttributes(c.mesh);
    return cases;
}

} // namespace

TEST(TopologyRepair, BrokenInputsComeOutManifoldWithAReportInInputNumbering)
{
    for (const BrokenCase& c : brokenInputs()) {
        SCOPED_TRACE(c.name);
        PolygonArrays mesh = c.mesh;
        Report report;
        QString message;
        ASSERT_TRUE(repair(mesh, report, &message)) << message.toStdString();
        expectSoundResult(c.mesh, mesh, report);
    }
}

TEST(TopologyRepair, CleanClosedMeshIsLeftAsItWas)
{
    PolygonArrays cube = withPolygonAttributes(MeshFixtures::cubeOfQuads());
    cube.texCorners.clear();
    for (int p = 0; p < 6; ++p) {
        // Polygon p gets its own unit square, p = 2 using coordinates 8 to 11. Neighbouring
        // squares share positions, (1, 0) being both coordinate 1 and coordinate 4, but not
        // indices; the topology goes by index, so these are not joined.
        cube.texCoords += QVector<QVector2D>{{float(p), 0}, {p + 1.0f, 0}, {p + 1.0f, 1}, {float(p), 1}};
        cube.texCorners += QVector<int>{4 * p, 4 * p + 1, 4 * p + 2, 4 * p + 3};
    }
    // A texture atlas of six separate islands: seams everywhere, manifold in
    // both topologies.
    PolygonArrays mesh = cube;
    Report report;
    ASSERT_TRUE(repair(mesh, report));
    // Exact equality also shows that nothing was renumbered or merged.
    EXPECT_EQ(mesh.vertices, cube.vertices);
    EXPECT_EQ(mesh.corners, cube.corners);
    EXPECT_EQ(mesh.texCoords, cube.texCoords);
    EXPECT_EQ(mesh.texCorners, cube.texCorners);
    EXPECT_EQ(mesh.sizes, cube.sizes);
    EXPECT_EQ(report.invalidPolygons, QVector<bool>(6, false));
    EXPECT_TRUE(report.edgeCorners.isEmpty() && report.vertices.isEmpty());
    EXPECT_TRUE(report.textureEdgeCorners.isEmpty() && report.texCoords.isEmpty());
}

TEST(TopologyRepair, TextureSeamsAndTextureFaultsAreRepairedSeparately)
{
    // A 2 x 1 strip of quads whose texture islands touch at one corner only
    // (a bow tie in texture space) while the vertex topology is clean.
    PolygonArrays strip = withPolygonAttributes(MeshFixtures::quadGrid(2, 1));
    strip.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 1}, {2, 2}, {1, 2}};
    // Coordinate 1 is used by both quads, at corners 1 and 4, with no common texture edge.
    strip.texCorners = {0, 1, 2, 3, 1, 4, 5, 6};
    PolygonArrays mesh = strip;
    Report report;
    ASSERT_TRUE(repair(mesh, report));
    EXPECT_EQ(report.texCoords, QVector<int>{1});
    EXPECT_TRUE(report.vertices.isEmpty());
    // Splitting coordinate 1 adds one copy to the seven.
    EXPECT_EQ(mesh.texCoords.size(), 8);
    EXPECT_EQ(mesh.vertices, strip.vertices);
    expectSoundResult(strip, mesh, report);
    QVector<int> edges, values;
    // expectSoundResult tests the output's vertex side for manifoldness, so the texture side is
    // tested here.
    EXPECT_TRUE(isManifold(mesh.texCorners, mesh.starts, mesh.texCoords.size(), edges, values));
}

TEST(TopologyRepair, InvalidPolygonIsRemovedWithItsOwnVerticesAndAttributes)
{
    PolygonArrays mesh = withPolygonAttributes(MeshFixtures::quadGrid(2, 1));
    mesh.vertices.append({{7, 7, 7}, {8, 8, 8}});
    mesh.addPolygon({6, 2, 6, 7}); // uses 6 twice; 6 and 7 belong to it alone
    mesh.polygroups.append(2);
    mesh.materials.append(555);
    const PolygonArrays input = mesh;
    Report report;
    ASSERT_TRUE(repair(mesh, report));
    EXPECT_EQ(report.invalidPolygons, (QVector<bool>{false, false, true}));
    // Vertex 2 was also used by the removed polygon but stays, as the grid needs it; 6 and 7 go.
    EXPECT_EQ(mesh.vertices, input.vertices.mid(0, 6));
    EXPECT_EQ(mesh.sizes, (QVector<int>{4, 4}));
    EXPECT_EQ(mesh.materials, (QVector<int>{100, 101}));
    expectSoundResult(input, mesh, report);
}

TEST(TopologyRepair, BowTieSplitGivesEachFanItsOwnCopy)
{
    PolygonArrays mesh = soup({{0, 1, 2}, {0, 3, 4}}, 5);
    Report report;
    ASSERT_TRUE(repair(mesh, report));
    EXPECT_EQ(report.vertices, QVector<int>{0});
    ASSERT_EQ(mesh.vertices.size(), 6);
    EXPECT_NE(mesh.corners[0], mesh.corners[3]);
    EXPECT_EQ(mesh.vertices[mesh.corners[0]], mesh.vertices[mesh.corners[3]]);
}

TEST(TopologyRepair, ThreeTrianglesOnOneEdgeComeApart)
{
    PolygonArrays mesh = soup({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, 5);
    Report report;
    ASSERT_TRUE(repair(mesh, report));
    // The edge is reported once, by its first corner, although corners 0, 3 and 6 all start it.
    EXPECT_EQ(report.edgeCorners, QVector<int>{0});
    EXPECT_TRUE(report.vertices.isEmpty());
    // 3 triangles times 3 corners: no vertex stays shared, not even between the first two
    // triangles, which run along the edge in opposite directions.
    EXPECT_EQ(mesh.vertices.size(), 9);
}

TEST(TopologyRepair, OnlyUnreferencedValuesAreDropped)
{
    // Vertex 8 and texture coordinates 8 and 9 are referenced by no corner.
    PolygonArrays mesh = MeshFixtures::mixedWithIsolatedVertex();
    for (int t = 0; t < 10; ++t)
        mesh.texCoords.append(QVector2D(float(t), 0));
    mesh.texCorners = mesh.corners;
    const PolygonArrays input = mesh;
    Report report;
    ASSERT_TRUE(repair(mesh, report));
    EXPECT_EQ(mesh.vertices, input.vertices.mid(0, 8));
    // The dropped entries are at the end, so the corner indices need no change.
    EXPECT_EQ(mesh.corners, input.corners);
    EXPECT_EQ(mesh.texCoords, input.texCoords.mid(0, 8));
    EXPECT_EQ(mesh.texCorners, input.texCorners);
    EXPECT_TRUE(report.vertices.isEmpty() && report.edgeCorners.isEmpty());
}

TEST(TopologyRepair, MeshWithoutPolygonsLosesEveryVertex)
{
    PolygonArrays mesh;
    mesh.vertices = QVector<QVector3D>(3);
    Report report;
    ASSERT_TRUE(repair(mesh, report));
    EXPECT_TRUE(mesh.vertices.isEmpty());
    EXPECT_TRUE(report.invalidPolygons.isEmpty());
    EXPECT_TRUE(report.invalidTexturePolygons.isEmpty());
}

TEST(TopologyRepairInput, NoTextureCoordinatesMeansNoTextureTopology)
{
    // Texture indices without any texture coordinate to address: the
    // texture side is skipped and the indices left empty.
    PolygonArrays mesh = soup({{0, 1, 2}, {0, 3, 4}}, 5);
    mesh.texCorners = {0, 7, 9, 3, 3, 3};
    Report report;
    ASSERT_TRUE(repair(mesh, report));
    EXPECT_TRUE(mesh.texCorners.isEmpty());
    EXPECT_TRUE(mesh.texCoords.isEmpty());
    // Three equal indices in the second polygon are not flagged, since the texture side is
    // skipped.
    EXPECT_EQ(report.invalidTexturePolygons, (QVector<bool>{false, false}));
    EXPECT_TRUE(report.textureEdgeCorners.isEmpty() && report.texCoords.isEmpty());
    EXPECT_EQ(report.vertices, QVector<int>{0});

    // Texture coordinates without indices are dropped.
    PolygonArrays coordsOnly = MeshFixtures::cubeOfQuads();
    coordsOnly.texCoords = {{0, 0}};
    ASSERT_TRUE(repair(coordsOnly, report));
    EXPECT_TRUE(coordsOnly.texCoords.isEmpty());
}

TEST(TopologyRepairInput, InconsistentArraysAreRefusedAndLeftUntouched)
{
    struct Case
    {
        const char* name;
        void (*damage)(PolygonArrays&);
    };
    const Case cases[] = {
        {"vertex index too large", [](PolygonArrays& a) { a.corners[5] = 99; }},
        {"negative vertex index", [](PolygonArrays& a) { a.corners[0] = -1; }},
        {"texture index too large", [](PolygonArrays& a) { a.texCorners[2] = 50; }},
        {"texture index list too short", [](PolygonArrays& a) { a.texCorners.removeLast(); }},
        {"starts past the corners", [](PolygonArrays& a) { a.starts.last() += 2; }},
        {"sizes disagree with starts", [](PolygonArrays& a) { a.sizes[0] = 3; }},
        {"polygroups of the wrong length", [](PolygonArrays& a) { a.polygroups.append(1); }},
        {"materials of the wrong length", [](PolygonArrays& a) { a.materials.removeLast(); }},
    };
    PolygonArrays clean = withPolygonAttributes(MeshFixtures::quadGrid(2, 2, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, so that the error found is the one made here.
        PolygonArrays mesh = clean;
        c.damage(mesh);
        const PolygonArrays damaged = mesh;
        Report report;
        // A marker that must survive: a refused call may not even clear this list.
        report.vertices = {42};
        QString message;
        EXPECT_FALSE(repair(mesh, report, &message));
        EXPECT_FALSE(message.isEmpty());
        EXPECT_EQ(mesh.corners, damaged.corners);
        EXPECT_EQ(mesh.vertices, damaged.vertices);
        EXPECT_EQ(mesh.texCorners, damaged.texCorners);
        EXPECT_EQ(mesh.starts, damaged.starts);
        EXPECT_EQ(report.vertices, QVector<int>{42});
    }
}

TEST(TopologyRepairParts, SplitRemapAndRemoveFollowTheirDefinitions)
{
    // Bow tie: corners 0 and 3 hold vertex 0 and are not chained.
    const PolygonArrays a = soup({{0, 1, 2}, {0, 3, 4}}, 5);
    int count = 0;
    // Gives each corner a new value id and sets count to the number of ids; 5 vertices with vertex
    // 0 split make 6.
    const QVector<int> ids = GeometryStack2::splitNonManifold(a.corners, a.starts, count);
    EXPECT_EQ(count, 6);
    EXPECT_NE(ids[0], ids[3]);
    const QVector<QVector3D> values = Velm::remapValues(a.corners, a.vertices, ids, count);
    // Wherever a corner's id now points, its old position must be found.
    for (int c = 0; c < a.corners.size(); ++c)
        EXPECT_EQ(values[ids[c]], a.vertices[a.corners[c]]);

    PolygonArrays grid = withPolygonAttributes(MeshFixtures::quadGrid(3, 1, true));
    GeometryStack2::removePolygons({false, true, false}, grid.starts, grid.sizes, grid.corners, grid.vertices,
                                   grid.texCorners, grid.texCoords, grid.polygroups, grid.materials);
    EXPECT_EQ(grid.sizes, (QVector<int>{4, 4}));
    // The outer quads of the row have no vertex in common and together use all 8, so removing the
    // middle one drops none.
    EXPECT_EQ(grid.vertices.size(), 8);
    EXPECT_EQ(grid.texCoords.size(), 8);
    EXPECT_EQ(grid.materials, (QVector<int>{100, 102}));
    EXPECT_EQ(grid.polygroups, (QVector<int>{0, 2}));
}

TEST(TopologyRepairRealData, ScannedAndModelledMeshesComeOutSound)
{
    const char* files[] = {"/spot/spot_control_mesh.obj", "/mediapipe-canonical-face/canonical_face_model.obj",
                           "/mediapipe-canonical-face/face_model_with_iris.obj"};
    int read = 0;
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(ORLIM_TESTDATA_DIR) + QLatin1String(name);
        if (!QFile::exists(path))
            continue;
        PolygonArrays input;
        // Drops the preset 0 so that the reader starts from an empty array.
        input.starts.clear();
        QVector<QString> groupNames, materialNames;
        QString library, error;
        ASSERT_TRUE(readObjFile(path, input.vertices, input.texCoords, input.corners, input.texCorners, input.starts,
                                input.sizes, input.polygroups, groupNames, input.materials, materialNames, library,
                                error, false))
            << error.toStdString();
        PolygonArrays mesh = input;
        Report report;
        QString message;
        ASSERT_TRUE(repair(mesh, report, &message)) << message.toStdString();
        expectSoundResult(input, mesh, report);
        ++read;
    }
    // Missing files are passed over one by one, but with none read the test is reported as skipped
    // rather than passed.
    if (read == 0)
        GTEST_SKIP() << "test data not present";
}
