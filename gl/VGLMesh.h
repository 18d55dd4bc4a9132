#pragma once
// VGLMesh::Mesh: a mesh drawn with two-sided colouring from an exchangeable
// buffers part and materials part: pass 0 the front material on front faces,
// pass 1 the back material on back faces (both pushed back in depth), pass 2
// the wireframe on top. Nothing in the application's flows constructs it;
// the pages show meshes with HGLGeom.
//
// Ownership: owns its renderer, its data object and the selection buffers;
// borrows the two parts, which must outlive it. Threads: GUI thread with a
// context of the shared family current for construction, changes and
// destruction. Failure: vertices, normals or a selection mask whose length
// does not match the mesh are refused with false.
#include "gl/VGLObject.h"

#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

namespace Velm {

class VGLBufferIndex;
class VGLDataStandard;
class VGLObjectRenderer;

namespace VGLMesh {

class BuffersAbstract;
class MaterialsAbstract;

class Mesh : public VGLObject
{
public:
    Mesh(BuffersAbstract* buffers, MaterialsAbstract* materials);
    ~Mesh() override;

    void draw(const VGLRenderContext& context) override;

    void setModelMatrix(const QMatrix4x4& matrix);
    const QMatrix4x4& modelMatrix() const { return m_modelMatrix; }

    void setFrontVisible(bool visible);
    bool frontVisible() const;
    void setBackVisible(bool visible);
    bool backVisible() const;
    void setWireframeVisible(bool visible);
    bool wireframeVisible() const;

    bool setVertices(const QVector<QVector3D>& positions, const QVector<QVector3D>& normals);

    // Only the polygons flagged in the mask are drawn; the two lists describe
    // the mesh of the buffers part.
    bool setPolygonSelection(const QVector<bool>& mask, const QVector<int>& trianglePolygonIndices,
                             const QVector<int>& polygonStarts);
    void clearPolygonSelection();
    bool hasPolygonSelection() const { return m_hasPolygonSelection; }

private:
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    void deleteSelection();

    BuffersAbstract* m_buffers;
    MaterialsAbstract* m_materials;
    VGLObjectRenderer* m_renderer = nullptr;
    QMatrix4x4 m_modelMatrix;
    VGLDataStandard* m_data = nullptr;
    VGLBufferIndex* m_selectedTriangles = nullptr;
    VGLBufferIndex* m_selectedEdges = nullptr;
    bool m_hasPolygonSelection = false;
};

} // namespace VGLMesh
} // namespace Velm
