/*
 * Stress-tests the topology repair with 1500 randomly damaged copies of a small quad grid. Each
 * round corrupts face corners, masks some vertices and sometimes adds UVs, then converts the
 * record and repairs the resulting mesh. What the repair should report is counted on the record
 * beforehand, and the mesh is checked for consistent arrays, flags on the right polygons and,
 * after a repair, manifoldness.
 */
#include "exchange/BasemeshTopologyRepair.h"

#include "mesh/GoZMeshData.h"
#include "mesh/ManifoldCheck.h"

#include <gtest/gtest.h>

#include <QSet>

#include <random>

namespace {

constexpr int kSide = 5; // a 4 x 4 grid of quads on 5 x 5 vertices

// A host record of a grid of quads; every vertex has its own position.
GoZMeshData gridRecord()
{
    GoZMeshData record;
    record.vertexCount = kSide * kSide;
    for (int y = 0; y < kSide; ++y) {
        // The integer x and y encode the vertex index as x + kSide * y, so vertex 7 lies at (2,
        // 1). The flag check below depends on this; z only keeps the grid from being flat.
        for (int x = 0; x < kSide; ++x)
            record.vertices.insert(record.vertices.end(), {float(x), float(y), 0.1f * float((x * y) % 3)});
    }
    record.faceTag = 20001;
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            const int v = y * kSide + x;
            // Corners run around the quad; the first face is 0, 1, 6, 5.
            record.faces.insert(record.faces.end(), {v, v + 1, v + 1 + kSide, v + kSide});
        }
    }
    record.faceCount = int32_t(record.faces.size() / 4);
    // Each vertex starts at 65535, which the test counts as unmasked. Masked ones later get at
    // most 59999, so values in between are not exercised.
    record.values30002.assign(size_t(record.vertexCount), 65535);
    return record;
}

bool repeatsVertex(const GoZMeshData& record, int face)
{
    QSet<int> seen;
    for (int c = 0; c < 4; ++c) {
        const int v = record.faces[size_t(4 * face + c)];
        // A negative entry is an absent corner, so two of them in one face are no repetition.
        if (v < 0)
            continue;
        if (seen.contains(v))
            return true;
        seen.insert(v);
    }
    return false;
}

TEST(BasemeshTopologyRepairTest, DamagedTopologyIsRepairedWithFlagsOnTheirPolygons)
{
    // The fixed seed gives the same engine sequence on each run, so a failing iteration can be
    // replayed.
    std::mt19937 random(7);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int repairs = 0;
    for (int iteration = 0; iteration < 1500; ++iteration) {
        GoZMeshData record = gridRecord();
        // One to six corners are overwritten, possibly with -1. This can produce repeated
        // vertices, shortened faces and edges shared by too many faces.
        for (int k = pick(1, 6); k > 0; --k)
            record.faces[size_t(pick(0, int(record.faces.size()) - 1))] = pick(-1, record.vertexCount - 1);
        QSet<int> maskedVertices;
        for (int k = pick(0, 3); k > 0; --k) {
            const int v = pick(0, record.vertexCount - 1);
            record.values30002[size_t(v)] = uint16_t(pick(0, 59999));
            maskedVertices.insert(v);
        }
        if (pick(0, 1) == 1) {
            record.uvTag = 25001;
            // Eight floats per face: a coordinate pair for each of four corners, 128 for the 16
            // faces.
            for (int i = 0; i < 8 * record.faceCount; ++i)
                record.uvs.push_back(0.01f * float(pick(0, 100)));
        }
        int repeating = 0;
        for (int f = 0; f < record.faceCount; ++f)
            repeating += repeatsVertex(record, f) ? 1 : 0;
        QSet<int> used;
        for (int v : record.faces) {
            if (v >= 0)
                used.insert(v);
        }

        GoZMeshArrays mesh;
        QString message;
        // A record too damaged to convert is skipped; the count after the loop ensures that enough
        // rounds still reach the repair.
        if (!convertGoZRecord(record, mesh, message))
            continue;
        BasemeshTopologyReport report;
        ASSERT_TRUE(repairBasemeshTopology(mesh, report, message)) << message.toStdString();
        repairs += report.repaired ? 1 : 0;
        SCOPED_TRACE(iteration);

        EXPECT_EQ(report.invalidPolygonCount, repeating);
        if (report.repaired) {
            // Isolated vertices are the 25 grid vertices minus those the damaged faces still
            // mention.
            EXPECT_EQ(report.isolatedVertices.size(), record.vertexCount - used.size());
        }
        const int polygons = mesh.polygonSizes.size();
        ASSERT_EQ(mesh.flaggedPolygons.size(), polygons);
        ASSERT_EQ(mesh.polygroupIndices.size(), polygons);
        ASSERT_EQ(mesh.materialIndices.size(), polygons);
        // The extra last entry closes the final polygon, so the corners of polygon p run from
        // start p up to, but not including, start p + 1.
        ASSERT_EQ(mesh.polygonStarts.size(), polygons + 1);
        ASSERT_EQ(mesh.polygonStarts.last(), mesh.polygonVertexIndices.size());
        for (int p = 0; p < polygons; ++p) {
            bool masked = false;
            for (int c = mesh.polygonStarts[p]; c < mesh.polygonStarts[p + 1]; ++c) {
                const int v = mesh.polygonVertexIndices[c];
                ASSERT_TRUE(v >= 0 && v < mesh.vertices.size());
                // Split copies keep their position, so the position names the host's vertex.
                const QVector3D& at = mesh.vertices[v];
                // One masked corner is enough to flag the whole polygon.
                masked = masked || maskedVertices.contains(int(at.x()) + kSide * int(at.y()));
            }
            EXPECT_EQ(mesh.flaggedPolygons[p], masked) << "polygon " << p;
        }
        for (int t : mesh.polygonTexCoordIndices)
            ASSERT_TRUE(t >= 0 && t < mesh.texCoords.size());
        QVector<int> edgeCorners;
        QVector<int> singular;
        // Manifoldness is demanded only of meshes the repair changed; the two output lists are not
        // examined.
        EXPECT_TRUE(
            report.repaired == false
            || isManifold(mesh.polygonVertexIndices, mesh.polygonStarts, mesh.vertices.size(), edgeCorners, singular));
        const auto geometry = makeGoZMesh(mesh);
        EXPECT_EQ(geometry->polygonCount(), polygons);
        // EXPECT failures do not leave the test, so this stops after the first bad round instead
        // of repeating similar errors.
        if (HasFailure())
            return;
    }
    // Without a minimum number of repairs the loop could pass while hardly testing the repair.
    EXPECT_GT(repairs, 300);
}

} // namespace
