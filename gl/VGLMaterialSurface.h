#pragma once
// A lit surface material: the triangles of a data source, head-on lit (both
// faces alike), in one colour, textured or coloured per corner, with an
// optional grey "ghost" look. Its program is the variant of five features:
// lighting and ghost follow the owner's settings; texture, index colours and
// corner colours follow the data source handed to draw (a texture also needs
// to be set). The first draw after any change rebuilds the variant and
// uploads the colours. Only the two-sided mesh displays (VGLGeomStack,
// VGLMesh::Mesh), which no flow of the application constructs, use it; the
// pages' meshes draw with VGLMaterialCavity.
//
// Contract of VGLMaterial; needs positions, normals and triangle vertex
// indices. The texture is borrowed. Corner colours win over index colours,
// which win over the texture.
#include "gl/VGLHostGather.h"
#include "gl/VGLMaterial.h"

#include <QColor>
#include <QStringList>

namespace Velm {

class VGLTexture;

class VGLMaterialSurface : public VGLMaterial
{
public:
    struct Settings
    {
        bool lightingEnabled = true;
        bool ghostEffectEnabled = false;
        bool textureEnabled = false;
        bool indexColorEnabled = false;
        bool cornerColorEnabled = false;
        QColor ghostBaselineColor = QColor(64, 64, 64, 255);
        QColor color = QColor(61, 129, 255, 255);

        bool operator==(const Settings& other) const;
        bool operator!=(const Settings& other) const { return !(*this == other); }
    };

    VGLMaterialSurface();
    ~VGLMaterialSurface() override;

    void setColor(const QColor& color) { m_settings.color = color; }
    QColor color() const { return m_settings.color; }
    void setLightingEnabled(bool enabled) { m_settings.lightingEnabled = enabled; }
    void setGhostEffectEnabled(bool enabled) { m_settings.ghostEffectEnabled = enabled; }
    void setTexture(VGLTexture* texture) { m_texture = texture; }
    void clearTexture() { m_texture = nullptr; }
    VGLTexture* texture() const { return m_texture; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    float opacity() const { return m_opacity; }

    const Settings& settings() const { return m_settings; }
    // The state the current program was built for.
    const Settings& builtSettings() const { return m_builtSettings; }
    // Feature names of a variant, in #define order.
    static QStringList features(const Settings& settings);
    bool hasProgram() const { return m_program != nullptr; }
    // Programs built so far (the constructor's included).
    int buildCount() const { return m_buildCount; }

    void draw(const VGLMaterialContext& context, VGLData* data) override;

private:
    void rebuildProgram();
    void uploadColors();
    // Returns the number of texture units used.
    int bindFromTextures(VGLData* data, int attributes[5]);
    int bindFromVertexArrays(VGLData* data, int attributes[5]);

    QOpenGLShaderProgram* m_program = nullptr;
    VGLTexture* m_texture = nullptr;
    Settings m_settings;
    Settings m_builtSettings;
    float m_opacity = 1.0f;
    int m_buildCount = 0;
    // Vertex-array path only.
    VGLHostGather m_cornerPositions;
    VGLHostGather m_cornerNormals;
    VGLHostGather m_cornerTexCoords;
    VGLHostGather m_cornerIndexColors;
};

} // namespace Velm
