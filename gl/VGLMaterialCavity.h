#pragma once
// Surface material of every mesh the pages show: a head-on light and, in
// two-pass mode, screen-space cavity shading. The surface pass renders colour,
// view-space position, normal and a brighter alternative colour into four
// targets plus depth through a framebuffer borrowed from the viewport's pool;
// the cavity pass composites them over the framebuffer bound before, writing
// the surface's depth. Without two-pass mode (or on a context without float
// targets, four draw buffers and depth textures) the surface pass draws
// straight into the bound framebuffer.
//
// Contract of VGLMaterial. The data source supplies positions, corner normals
// with their triangle indices and triangle vertex indices. The texture is
// borrowed. One material belongs to one mesh display in one viewport. The
// render targets belong to the viewport's framebuffer pool, shared by every
// cavity material drawn there, so full-screen memory does not grow with the
// number of meshes shown.
#include "gl/VGLFramebufferPool.h"
#include "gl/VGLHostGather.h"
#include "gl/VGLMaterial.h"

#include <QColor>
#include <QSize>

class QOpenGLBuffer;
class QOpenGLExtraFunctions;

namespace Velm {

class VGLTexture;
class VGLTextureDepthComp;
class VGLTextureRGBA32;

class VGLMaterialCavity : public VGLMaterial
{
public:
    // The render targets for one viewport size.
    struct Targets : VGLPooledTargets
    {
        explicit Targets(QSize size);
        ~Targets() override;
        QSize size;
        VGLTexture* color = nullptr;
        VGLTexture* alternativeColor = nullptr;
        VGLTextureRGBA32* normal = nullptr;
        VGLTextureRGBA32* xyz = nullptr;
        VGLTextureDepthComp* depth = nullptr;
    };

    VGLMaterialCavity();
    ~VGLMaterialCavity() override;

    void setColor(const QColor& color) { m_color = color; }
    QColor color() const { return m_color; }
    void setTexture(VGLTexture* texture);
    VGLTexture* texture() const { return m_texture; }
    void setTextureEnabled(bool enabled);
    bool textureEnabled() const { return m_textureEnabled; }
    void setLightingEnabled(bool enabled);
    bool lightingEnabled() const { return m_lightingEnabled; }
    void setIndexColorEnabled(bool enabled);
    bool indexColorEnabled() const { return m_indexColorEnabled; }
    void setCavityEnabled(bool enabled) { m_cavityEnabled = enabled; }
    bool cavityEnabled() const { return m_cavityEnabled; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    float opacity() const { return m_opacity; }

    // Feature names of the current surface variant, in #define order.
    QStringList surfaceFeatures() const;
    bool hasSurfaceProgram() const { return m_surfaceProgram != nullptr; }
    bool hasCavityProgram() const { return m_cavityProgram != nullptr; }
    // Size of the render targets of the last two-pass draw, empty before.
    QSize targetSize() const { return m_targetSize; }
    // Whether the last draw ran both passes (false after a single-pass draw).
    bool lastDrawWasTwoPass() const { return m_lastDrawTwoPass; }

    void draw(const VGLMaterialContext& context, VGLData* data) override;

private:
    void rebuildSurfaceProgram();
    void drawSurfacePass(const VGLMaterialContext& context, VGLData* data);
    // The surface pass from gathered vertex arrays; returns the texture units used.
    int drawSurfaceFromVertexArrays(VGLData* data);
    void drawCavityPass(const VGLMaterialContext& context, const Targets& targets);

    QSize m_targetSize;
    QOpenGLShaderProgram* m_surfaceProgram = nullptr;
    QOpenGLShaderProgram* m_cavityProgram = nullptr;
    QColor m_color = QColor(61, 129, 255, 255);
    QOpenGLBuffer* m_quadVertices = nullptr;
    QOpenGLBuffer* m_quadTexCoords = nullptr;
    QOpenGLExtraFunctions* m_extraFunctions = nullptr;
    VGLTexture* m_texture = nullptr;
    bool m_textureEnabled = true;
    bool m_cavityEnabled = true;
    bool m_lightingEnabled = true;
    bool m_indexColorEnabled = false;
    float m_opacity = 1.0f;
    bool m_lastDrawTwoPass = false;
    // Vertex-array path only.
    VGLHostGather m_cornerPositions;
    VGLHostGather m_cornerNormals;
    VGLHostGather m_cornerTexCoords;
    VGLHostGather m_cornerColors;
};

// Whether the data source supplies a colour table.
bool hasColors(VGLData* data);

} // namespace Velm
