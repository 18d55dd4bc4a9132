/*
 * Checks the scene data that PluginSharedData keeps: two input meshes, a result mesh, finish
 * vertices and a transform. A subclass stubs out loading and saving and fills the mesh slots
 * directly, so the tests need no files and simply set values and read them back.
 */
#include "exchange/PluginSharedData.h"

#include <gtest/gtest.h>

using VelmPlugin::PluginSharedData;

namespace {

// The scene without a file format: two small meshes put in place directly.
class SceneWithMeshes : public PluginSharedData
{
public:
    SceneWithMeshes()
    {
        // Each slot gets its own copy of one triangle: three vertices, corner indices 0 to 2, size
        // 3 and starts 0 and 3. Vertex lists set later must therefore have three entries.
        for (auto* mesh : {&m_geometry[0], &m_geometry[1], &m_resultGeometry}) {
            mesh->reset(new GeometryStack2::GeomStackTriangulated({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {3},
                                                                  {0, 3}, {}, {}, {}, {}, {}, {}, {}, QString()));
        }
    }
    bool saveResult(QString) override { return false; }
    void loadBasemesh(QString) override {}
    void loadScan(QString) override {}
};

TEST(PluginSharedDataTest, FreshSceneIsEmptyWithIdentityTransform)
{
    SceneWithMeshes scene;
    EXPECT_TRUE(scene.selectedPointsFloating().isEmpty());
    EXPECT_TRUE(scene.selectedPointsFixed().isEmpty());
    EXPECT_TRUE(scene.finishVertices().isEmpty());
    EXPECT_TRUE(scene.transform().isIdentity());
}

TEST(PluginSharedDataTest, WrappedVerticesAreStoredMappedByTheirTransform)
{
    SceneWithMeshes scene;
    const QVector<QVector3D> points = {{1, 2, 3}, {-1, 0, 4}};
    scene.setVerticesWrapped(points, QMatrix4x4());
    EXPECT_EQ(scene.finishVertices(), points);

    QMatrix4x4 shift;
    shift.translate(10, 0, -1);
    scene.setVerticesWrapped(points, shift);
    // The shift is applied on storing: (1, 2, 3) + (10, 0, -1) = (11, 2, 2).
    EXPECT_EQ(scene.finishVertices(), (QVector<QVector3D>{{11, 2, 2}, {9, 0, 3}}));
    EXPECT_EQ(scene.transform(), shift);

    // Plain finish vertices leave the transform for later readers.
    scene.setFinishVertices(points);
    EXPECT_EQ(scene.finishVertices(), points);
    EXPECT_EQ(scene.transform(), shift);
}

TEST(PluginSharedDataTest, VerticesGoToTheBaseMeshUnlessToldOtherwise)
{
    SceneWithMeshes scene;
    const QVector<QVector3D> moved = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    scene.setVertices(moved);
    EXPECT_EQ(scene.geometry(0)->vertices, moved);
    // Without an index the call means mesh 0, and mesh 1 keeps its vertices.
    EXPECT_NE(scene.geometry(1)->vertices, moved);
    scene.setVertices(moved, 1);
    EXPECT_EQ(scene.geometry(1)->vertices, moved);
    // A list of another length would leave the polygons pointing past the vertices.
    scene.setVertices({{1, 1, 1}});
    // One vertex against three: the call is ignored and the list set before stays.
    EXPECT_EQ(scene.geometry(0)->vertices, moved);

    // Despite its name, this call writes to the result mesh.
    scene.setOriginalVertices(moved);
    EXPECT_EQ(scene.resultGeometry()->vertices, moved);
}

} // namespace
