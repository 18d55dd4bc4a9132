#pragma once
// Joins one data source with an ordered list of material passes; each pass
// draws the same data with its own face culling and polygon offset. A mesh
// display draws its surface and then its wireframe this way.
//
// Ownership: owns the pass records, borrows the materials and the data source.
// Threads: GUI thread, inside a paint call. After a draw with at least one
// visible pass culling is off (mode GL_BACK) and polygon offset fill is off.
#include "gl/VGLObject.h"

#include <QMatrix4x4>
#include <QVector>
#include <qopengl.h>

namespace Velm {

class VGLData;
class VGLMaterial;

class VGLObjectRenderer : public VGLObject
{
public:
    struct Pass
    {
        VGLMaterial* material = nullptr;
        GLenum cullFace = 0;        // 0: no culling, else the face culled
        bool polygonOffset = false; // pushes filled polygons back in depth
        bool visible = true;
    };

    VGLObjectRenderer(VGLData* data, VGLMaterial* material, GLenum cullFace, bool polygonOffset);
    ~VGLObjectRenderer() override;

    // Returns the new number of passes.
    int addPass(VGLMaterial* material, GLenum cullFace, bool polygonOffset);
    // Out-of-range indices are ignored (false for passVisible).
    void setPassVisible(int index, bool visible);
    bool passVisible(int index) const;
    int passCount() const { return m_passes.size(); }

    void setModelMatrix(const QMatrix4x4& matrix) { m_modelMatrix = matrix; }
    const QMatrix4x4& modelMatrix() const { return m_modelMatrix; }
    VGLData* data() const { return m_data; }

    void draw(const VGLRenderContext& context) override;

private:
    VGLData* m_data = nullptr;
    QMatrix4x4 m_modelMatrix;
    QVector<Pass*> m_passes;
};

} // namespace Velm
