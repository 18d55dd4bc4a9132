#pragma once
// The exchangeable buffers part of a VGLMesh::Mesh: the six basic buffers of
// one mesh. BuffersAbstract answers null for each; BuffersOwner holds six
// buffers and deletes them; Buffers only refers to six buffers someone else
// owns. Nothing in the application's flows constructs any of them.
//
// Threads: GUI thread; owners are built and deleted with a context of the
// shared family current.
#include <QVector2D>
#include <QVector3D>
#include <QVector>

class VGLTexBuffer;

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {

class VGLBufferFloat;
class VGLTexBufferVector3D;
struct MeshBuffers;

namespace VGLMesh {

class BuffersAbstract
{
public:
    virtual ~BuffersAbstract();
    virtual VGLTexBufferVector3D* positions() const { return nullptr; }
    virtual VGLTexBufferVector3D* normals() const { return nullptr; }
    virtual VGLTexBuffer* texCoords() const { return nullptr; }
    virtual VGLBufferFloat* triangleVertexIndices() const { return nullptr; }
    virtual VGLBufferFloat* triangleTexCoordIndices() const { return nullptr; }
    virtual VGLBufferFloat* edgeVertexIndices() const { return nullptr; }
};

// Refers to six buffers; never deletes them.
class Buffers : public BuffersAbstract
{
public:
    Buffers(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals, VGLTexBuffer* texCoords,
            VGLBufferFloat* triangleVertexIndices, VGLBufferFloat* triangleTexCoordIndices,
            VGLBufferFloat* edgeVertexIndices);

    VGLTexBufferVector3D* positions() const override { return m_positions; }
    VGLTexBufferVector3D* normals() const override { return m_normals; }
    VGLTexBuffer* texCoords() const override { return m_texCoords; }
    VGLBufferFloat* triangleVertexIndices() const override { return m_triangleVertexIndices; }
    VGLBufferFloat* triangleTexCoordIndices() const override { return m_triangleTexCoordIndices; }
    VGLBufferFloat* edgeVertexIndices() const override { return m_edgeVertexIndices; }

protected:
    VGLTexBufferVector3D* m_positions;
    VGLTexBufferVector3D* m_normals;
    VGLTexBuffer* m_texCoords;
    VGLBufferFloat* m_triangleVertexIndices;
    VGLBufferFloat* m_triangleTexCoordIndices;
    VGLBufferFloat* m_edgeVertexIndices;
};

// Takes the six buffers over and deletes them.
class BuffersOwner : public Buffers
{
public:
    BuffersOwner(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals, VGLTexBuffer* texCoords,
                 VGLBufferFloat* triangleVertexIndices, VGLBufferFloat* triangleTexCoordIndices,
                 VGLBufferFloat* edgeVertexIndices);
    BuffersOwner(const QVector<QVector3D>& vertices, const QVector<QVector3D>& normals,
                 const QVector<QVector2D>& texCoords, const QVector<int>& polygonVertexIndices,
                 const QVector<int>& polygonStarts, const QVector<int>& triangleVertexIndices,
                 const QVector<int>& triangleTexCoordIndices);
    explicit BuffersOwner(const GeometryStack2::GeomStackTriangulated& mesh);
    ~BuffersOwner() override;

private:
    explicit BuffersOwner(const MeshBuffers& buffers);
    BuffersOwner(const BuffersOwner&) = delete;
    BuffersOwner& operator=(const BuffersOwner&) = delete;
};

} // namespace VGLMesh
} // namespace Velm
