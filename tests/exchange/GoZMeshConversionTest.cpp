/*
 * Checks how convertGoZRecord turns a raw GoZ record into the flat arrays of GoZMeshArrays. The
 * tests start from the four vertices of setVertices, add faces by hand under a tag that fixes the
 * slots per face, and compare the result: absent corners are dropped, coordinates follow the
 * corners that remain, and mask values and polygroups become data per polygon. The last test
 * damages a valid record in one way at a time and expects a refusal that leaves the output as it
 * was.
 */
#include "exchange/GoZMeshConversion.h"

#include "mesh/GoZMeshData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Four vertices on a unit square; vertex i has x = i.
void setVertices(GoZMeshData& record, const std::vector<std::uint16_t>& values = {})
{
    record.vertexCount = 4;
    record.vertices = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 0};
    // An empty list stands for a record without a mask chunk; otherwise there must be one value
    // per vertex.
    record.values30002 = values;
}

TEST(GoZMeshConversionTest, FourSlotFacesDropAbsentCorners)
{
    GoZMeshData record;
    setVertices(record);
    // This tag means four slots per face, with -1 for an absent corner, so 3 faces take 12
    // indices.
    record.faceTag = 20001;
    record.faceCount = 3;
    record.faces = {0, 1, 2, 3, 0, 2, 3, -1, -1, -1, -1, -1};
    GoZMeshArrays mesh;
    QString message;
    ASSERT_TRUE(convertGoZRecord(record, mesh, message)) << message.toStdString();
    // Face 2 has no corner left but keeps an entry of size 0, so polygon numbers still match the
    // record's face numbers.
    EXPECT_EQ(mesh.polygonSizes, (QVector<int>{4, 3, 0}));
    // There is one start more than there are polygons: each is the sum of the sizes before it (0,
    // 4, 4 + 3, 7 + 0), and the last is the total.
    EXPECT_EQ(mesh.polygonStarts, (QVector<int>{0, 4, 7, 7}));
    EXPECT_EQ(mesh.polygonVertexIndices, (QVector<int>{0, 1, 2, 3, 0, 2, 3}));
    EXPECT_EQ(mesh.vertices[3], QVector3D(3, 1, 0));
    // No texture chunk: no coordinates and no indices into them.
    EXPECT_TRUE(mesh.texCoords.isEmpty());
    EXPECT_TRUE(mesh.polygonTexCoordIndices.isEmpty());
    // No mask chunk: nothing masked; no polygroup chunk: no polygroups.
    EXPECT_EQ(mesh.vertexValues, QVector<float>(4, 65535.0f));
    EXPECT_EQ(mesh.flaggedPolygons, QVector<bool>(3, false));
    // Arrays per polygon keep their full length without a chunk to fill them; -1 means no
    // polygroup.
    EXPECT_EQ(mesh.polygroupIndices, QVector<int>(3, -1));
    EXPECT_TRUE(mesh.polygroupNames.isEmpty());
    EXPECT_EQ(mesh.materialIndices, QVector<int>(3, 0));
}

TEST(GoZMeshConversionTest, ThreeSlotFacesAndCoordinatesKeepThreeCorners)
{
    GoZMeshData record;
    setVertices(record);
    // Three slots per face here, and three coordinate pairs per face under tag 25002: 2 faces make
    // 6 indices and 2 * 3 * 2 = 12 floats.
    record.faceTag = 20003;
    record.faceCount = 2;
    record.faces = {0, 1, 2, 0, 2, 3};
    record.uvTag = 25002;
    record.uvs = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f};
    GoZMeshArrays mesh;
    QString message;
    ASSERT_TRUE(convertGoZRecord(record, mesh, message)) << message.toStdString();
    EXPECT_EQ(mesh.polygonSizes, (QVector<int>{3, 3}));
    EXPECT_EQ(mesh.polygonVertexIndices, (QVector<int>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(mesh.texCoords.size(), 6);
    EXPECT_EQ(mesh.texCoords[4], QVector2D(4.0f, 4.5f));
    EXPECT_EQ(mesh.polygonTexCoordIndices, (QVector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(GoZMeshConversionTest, FourSlotCoordinatesFollowKeptCorners)
{
    GoZMeshData record;
    setVertices(record);
    record.faceTag = 20001;
    record.faceCount = 2;
    // The gap in face 1 is in the middle: slot 1 and its pair, floats 10-11, must go together, or
    // the corners after it would get the wrong coordinates.
    record.faces = {0, 1, 2, 3, 0, -1, 2, 3};
    record.uvTag = 25001;
    // Each float holds its own position, so a value in the result tells which slot it came from.
    for (int i = 0; i < 16; ++i)
        record.uvs.push_back(float(i));
    GoZMeshArrays mesh;
    QString message;
    ASSERT_TRUE(convertGoZRecord(record, mesh, message));
    // Face 1 keeps slots 0, 2, 3: floats 8-9, 12-13, 14-15.
    EXPECT_EQ(mesh.texCoords.mid(4), (QVector<QVector2D>{{8, 9}, {12, 13}, {14, 15}}));
}

TEST(GoZMeshConversionTest, MaskValuesFlagPolygonsBelowLimit)
{
    GoZMeshData record;
    setVertices(record, {65535, 59999, 60000, 0});
    record.faceTag = 20001;
    record.faceCount = 3;
    record.faces = {0, 1, 2, -1, 0, 2, -1, -1, 2, 3, 0, -1};
    record.polygroups = {5, 7, 5};
    GoZMeshArrays mesh;
    QString message;
    ASSERT_TRUE(convertGoZRecord(record, mesh, message));
    EXPECT_EQ(mesh.vertexValues, (QVector<float>{65535, 59999, 60000, 0}));
    // One corner below 60000 is enough: face 0 is flagged by vertex 1 (59999) and face 2 by vertex
    // 3 (0). Face 1 has 65535 and exactly 60000, which is not below the limit.
    EXPECT_EQ(mesh.flaggedPolygons, (QVector<bool>{true, false, true}));
    // The index is the stored number less one, so 5 becomes 4. The names hold each index once as
    // text, though polygons 0 and 2 share theirs.
    EXPECT_EQ(mesh.polygroupIndices, (QVector<int>{4, 6, 4}));
    EXPECT_EQ(mesh.polygroupNames, (QVector<QString>{"4", "6"}));
}

TEST(GoZMeshConversionTest, DamagedRecordsAreRefusedAndOutputKept)
{
    struct Case
    {
        const char* label;
        void (*damage)(GoZMeshData&);
    };
    const Case cases[] = {
        {"index past the vertices", [](GoZMeshData& r) { r.faces[2] = 4; }},
        {"vertex array short", [](GoZMeshData& r) { r.vertices.pop_back(); }},
        {"face array short", [](GoZMeshData& r) { r.faces.pop_back(); }},
        {"unknown face layout", [](GoZMeshData& r) { r.faceTag = 20004; }},
        {"mask count",
         [](GoZMeshData& r) {
             r.values30002 = {1, 2, 3};
         }},
        {"polygroup count",
         [](GoZMeshData& r) {
             r.polygroups = {1, 2, 3};
         }},
        {"coordinate count",
         [](GoZMeshData& r) {
             r.uvTag = 25001;
             // Two faces of four slots need 2 * 4 * 2 = 16 floats; 15 is one short.
             r.uvs = std::vector<float>(15, 0.0f);
         }},
        {"three coordinates for a four-corner face",
         [](GoZMeshData& r) {
             r.uvTag = 25002;
             // Twelve floats are the right count for two faces under this tag, so the mismatch
             // with the four-corner face is the only reason to refuse.
             r.uvs = std::vector<float>(12, 0.0f);
         }},
        {"negative count", [](GoZMeshData& r) { r.faceCount = -2; }},
        {"position not a number", [](GoZMeshData& r) { r.vertices[4] = std::nanf(""); }},
        {"infinite position", [](GoZMeshData& r) { r.vertices[9] = -HUGE_VALF; }},
        {"no faces",
         [](GoZMeshData& r) {
             r.faceTag = 0;
             r.faceCount = 0;
             r.faces.clear();
             // Cleared as well, so that the polygroup count agrees with zero faces and the lack of
             // faces is what gets refused.
             r.polygroups.clear();
         }},
        {"no face with three corners", [](GoZMeshData& r) { r.faces = {0, 1, -1, -1, -1, -1, -1, -1}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GoZMeshData record;
        // The record is rebuilt for each case with matching counts (4 mask values, 8 slots, 2
        // polygroups), so a refusal can only come from the damage.
        setVertices(record, {1, 1, 1, 1});
        record.faceTag = 20001;
        record.faceCount = 2;
        record.faces = {0, 1, 2, 3, 0, 2, 3, -1};
        record.polygroups = {1, 1};
        c.damage(record);
        GoZMeshArrays mesh;
        // A recognisable old value: writing the sizes before all checks have passed would replace
        // the 99.
        mesh.polygonSizes = {99};
        QString message;
        EXPECT_FALSE(convertGoZRecord(record, mesh, message));
        EXPECT_TRUE(message.startsWith("Mesh file is corrupted"));
        EXPECT_EQ(mesh.polygonSizes, QVector<int>{99});
    }
}

} // namespace
