#pragma once
// The data source of VGLGeomStack: the six basic buffers of one triangulated
// mesh (as createMeshBuffers makes them), built and owned here, plus optional
// index colours and corner colours. Nothing in the application's flows
// constructs it.
//
// Ownership: owns every buffer it holds and deletes them with a context of the
// shared family current. Threads: GUI thread with such a context current.
// Failure: inputs whose length does not match the mesh (colour indices or
// corner colours other than one per triangle corner, vertices or normals of
// another count) are refused with false, since the draw would read past them.
#include "gl/VGLDataGeomBuffers.h"

#include <QColor>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>
#include <QVector>

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {

class VGLDataGeomStackTriangulated : public VGLDataGeomBuffers
{
public:
    explicit VGLDataGeomStackTriangulated(const GeometryStack2::GeomStackTriangulated& mesh);
    VGLDataGeomStackTriangulated(const QVector<QVector3D>& vertices, const QVector<QVector3D>& normals,
                                 const QVector<QVector2D>& texCoords, const QVector<int>& polygonVertexIndices,
                                 const QVector<int>& polygonStarts, const QVector<int>& triangleVertexIndices,
                                 const QVector<int>& triangleTexCoordIndices);
    ~VGLDataGeomStackTriangulated() override;

    // A colour table and one index into it per triangle corner (-1: none).
    bool setColors(const QVector<QColor>& colors, const QVector<int>& indices);
    void clearColors();
    bool hasColors() const { return m_slots.colors != nullptr; }

    // One colour per triangle corner.
    bool setCornerColors(const QVector<QVector4D>& colors);
    bool setCornerColors(const QVector<QColor>& colors);
    void clearCornerColors();
    bool hasCornerColors() const { return m_slots.cornerColors != nullptr; }

    bool updateVertices(const QVector<QVector3D>& vertices);
    bool updateNormals(const QVector<QVector3D>& normals);

    int cornerCount() const;

private:
    VGLDataGeomStackTriangulated(const VGLDataGeomStackTriangulated&) = delete;
    VGLDataGeomStackTriangulated& operator=(const VGLDataGeomStackTriangulated&) = delete;
};

// 0, 1, ..., n - 1.
QVector<int> identityIndices(int n);

} // namespace Velm
