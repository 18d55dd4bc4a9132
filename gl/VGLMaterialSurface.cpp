/*
 * Draws a data source's triangles with a shader program compiled for the features in use. The
 * setters only store values; draw completes the settings from the data it is given, compares them
 * with the last built ones and rebuilds the program if they differ. It then binds the inputs along
 * one of two paths, index attributes with texture buffers or arrays gathered per corner, and
 * issues the triangles. Both paths report back through the same attribute slots and a unit count,
 * from which draw undoes the bindings. Building and drawing need a current OpenGL context.
 */
#include "gl/VGLMaterialSurface.h"

#include "gl/GLHelpers.h"
#include "gl/ShaderVariants.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLBufferVector4D.h"
#include "gl/VGLData.h"
#include "gl/VGLMaterialContext.h"
#include "gl/VGLTexBufferColor.h"
#include "gl/VGLTexBufferVector3D.h"
#include "gl/VGLTexture.h"

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

// The resources of a static library are registered by hand, outside any
// namespace.
static void loadSurfaceShaderResources()
{
    Q_INIT_RESOURCE(shaders_surface);
}

namespace Velm {

bool VGLMaterialSurface::Settings::operator==(const Settings& other) const
{
    // Takes in every field of Settings. A field left out here could change without draw noticing,
    // and the old program or colours would stay in use.
    return lightingEnabled == other.lightingEnabled && ghostEffectEnabled == other.ghostEffectEnabled
           && textureEnabled == other.textureEnabled && indexColorEnabled == other.indexColorEnabled
           && cornerColorEnabled == other.cornerColorEnabled && ghostBaselineColor == other.ghostBaselineColor
           && color == other.color;
}

VGLMaterialSurface::VGLMaterialSurface()
{
    // Must come before the build, which reads the shader sources from these resources.
    loadSurfaceShaderResources();
    rebuildProgram();
}

VGLMaterialSurface::~VGLMaterialSurface()
{
    delete m_program;
}

QStringList VGLMaterialSurface::features(const Settings& settings)
{
    // The default settings give just isLightingEnabled; adding a texture gives isLightingEnabled,
    // isTextureEnabled.
    QStringList names;
    if (settings.lightingEnabled)
        names << QStringLiteral("isLightingEnabled");
    if (settings.textureEnabled)
        names << QStringLiteral("isTextureEnabled");
    if (settings.ghostEffectEnabled)
        names << QStringLiteral("isGhostEffectEnabled");
    if (settings.indexColorEnabled)
        names << QStringLiteral("isIndexColorEnabled");
    if (settings.cornerColorEnabled)
        names << QStringLiteral("isCornerColorEnabled");
    return names;
}

void VGLMaterialSurface::rebuildProgram()
{
    delete m_program;
    QStringList names = features(m_settings);
    // The path is not part of Settings, so its name is added here and does not show up in
    // features().
    if (usesVertexArrays())
        names << QStringLiteral("isVertexArrays");
    // The attribute named here is the one draw cannot do without: slot 0 of its attribute list,
    // under the name the chosen path uses.
    m_program = pinDrawingAttribute(createShaderVariant(QStringLiteral(":/VGLMaterialSurface/Surface.vert"),
                                                        QStringLiteral(":/VGLMaterialSurface/Surface.frag"), names),
                                    usesVertexArrays() ? "cornerPosition" : "triangleVertexInd");
    ++m_buildCount;
    // Uniform values belong to a program object, so a new program has lost the earlier colours and
    // needs them again.
    uploadColors();
    // Recorded even when the build gave no program. Draw then returns early instead of compiling
    // again each frame, until a setting changes.
    m_builtSettings = m_settings;
}

void VGLMaterialSurface::uploadColors()
{
    if (!m_program || !m_program->bind())
        return;
    m_program->setUniformValue("color", colorToVector4D(m_settings.color));
    // The ghost baseline is a single grey level: the default (64, 64, 64) becomes 64 / 255, about
    // 0.25.
    m_program->setUniformValue("ghostEffectBaseline", float(m_settings.ghostBaselineColor.lightnessF()));
    m_program->release();
}

void VGLMaterialSurface::draw(const VGLMaterialContext& context, VGLData* data)
{
    if (!data || !data->positions() || !data->normals() || !data->triangleVertexIndices())
        return;
    // These three flags follow the data on each call, so one material drawn with differing data
    // sources in turn rebuilds at each switch. They must be set before the comparison below.
    m_settings.textureEnabled = data->triangleTexCoordIndices() && data->texCoords() && m_texture;
    m_settings.indexColorEnabled = data->colors() && data->triangleColorIndices();
    m_settings.cornerColorEnabled = data->cornerColors() != nullptr;
    // Colours are compared too, so a new colour alone also leads to a rebuild, which is what
    // uploads it. Opacity is outside Settings and is sent on every draw.
    if (m_settings != m_builtSettings)
        rebuildProgram();
    if (!m_program || !m_program->bind())
        return;

    m_program->setUniformValue("modelViewMatrix", context.modelViewMatrix());
    m_program->setUniformValue("projectionMatrix", context.projectionMatrix());
    // The inverse transpose keeps normals perpendicular to the surface under non-uniform scaling.
    // For a matrix that cannot be inverted, Qt returns the identity.
    m_program->setUniformValue("normalMatrix", context.modelViewMatrix().inverted().transposed());
    m_program->setUniformValue("opacity", m_opacity);

    // Slots: 0 vertex index or position, 1 texture coordinate, 2 index colour, 3 corner colour, 4
    // normal, which only the vertex-array path fills. A slot left at -1 was not enabled.
    int attributes[5] = {-1, -1, -1, -1, -1};
    const int units = usesVertexArrays() ? bindFromVertexArrays(data, attributes) : bindFromTextures(data, attributes);
    // Without the vertex stream nothing is drawn, but the clean-up below still runs.
    if (attributes[0] >= 0) {
        if (usesVertexArrays())
            drawHostStream(GL_TRIANGLES, data->triangleVertexIndices()->count(), data->selectedTriangles());
        else
            drawStream(GL_TRIANGLES, data->triangleVertexIndices(), data->selectedTriangles());
    }
    for (int location : attributes)
        disableAttribute(location);
    releaseTextureUnits(units);
    m_program->release();
}

int VGLMaterialSurface::bindFromTextures(VGLData* data, int attributes[5])
{
    QOpenGLShaderProgram* program = m_program;
    attributes[0] = enableIndexAttribute(program, "triangleVertexInd", data->triangleVertexIndices());
    bindTexBuffer(program, 0, data->positions(), "vertex", "vertexSize");
    bindTexBuffer(program, 1, data->normals(), "normal", "normalSize");
    // Unit numbers are fixed: 0 positions, 1 normals, 2 texture coordinates, 3 the image, 4 index
    // colours. The result is the highest unit in use plus one, so index colours without a texture
    // still return 5, and the release covers the gap.
    int units = 2;
    if (m_settings.textureEnabled) {
        attributes[1] = enableIndexAttribute(program, "triangleTexCoordInd", data->triangleTexCoordIndices());
        bindTexBuffer(program, 2, data->texCoords(), "texCoord", "texCoordSize");
        functions()->glActiveTexture(GL_TEXTURE3);
        m_texture->bind();
        program->setUniformValue("texture", 3);
        units = 4;
    }
    if (m_settings.indexColorEnabled) {
        attributes[2] = enableIndexAttribute(program, "triangleVertexColorInd", data->triangleColorIndices());
        bindTexBuffer(program, 4, data->colors(), "triangleVertexColor", "triangleVertexColorSize");
        units = 5;
    }
    if (m_settings.cornerColorEnabled) {
        // Four floats per corner straight from the buffer object.
        const int location = program->attributeLocation("cornerColor");
        VGLBufferVector4D* colors = data->cornerColors();
        if (location >= 0 && colors->bind()) {
            functions()->glEnableVertexAttribArray(GLuint(location));
            functions()->glVertexAttribPointer(GLuint(location), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
            // The attribute has recorded the buffer by now, so unbinding it does not disturb the
            // draw. The null pointer above means offset 0 in that buffer.
            colors->release();
            attributes[3] = location;
        }
    }
    return units;
}

int VGLMaterialSurface::bindFromVertexArrays(VGLData* data, int attributes[5])
{
    QOpenGLShaderProgram* program = m_program;
    VGLBufferFloat* corners = data->triangleVertexIndices();
    // Positions and normals are picked with the same corner indices, which keeps them in step:
    // indices 0, 1, 2, 2, 1, 3 make six corners out of four vertices. The gather objects are
    // members, so what they hold outlasts this function and is still there for the draw call.
    attributes[0] = enableHostAttribute(program, "cornerPosition",
                                        m_cornerPositions.gather(*data->positions(), *corners), 3, GL_FLOAT, false);
    attributes[4] = enableHostAttribute(program, "cornerNormal", m_cornerNormals.gather(*data->normals(), *corners), 3,
                                        GL_FLOAT, false);
    // Only the image needs a texture unit on this path, so it takes unit 0 and the count is 0 or
    // 1.
    int units = 0;
    if (m_settings.textureEnabled) {
        attributes[1] = enableHostAttribute(
            program, "cornerTexCoord", m_cornerTexCoords.gather(*data->texCoords(), *data->triangleTexCoordIndices()),
            2, GL_FLOAT, false);
        functions()->glActiveTexture(GL_TEXTURE0);
        m_texture->bind();
        program->setUniformValue("texture", 0);
        units = 1;
    }
    if (m_settings.indexColorEnabled) {
        // Corners without a colour (index -1) keep the surface colour.
        const QColor& c = m_settings.color;
        // Four bytes in red, green, blue, alpha order, matching the 4 x GL_UNSIGNED_BYTE layout
        // below; the default colour gives 61, 129, 255, 255.
        const QByteArray base = QByteArray() + char(c.red()) + char(c.green()) + char(c.blue()) + char(c.alpha());
        attributes[2] =
            enableHostAttribute(program, "cornerIndexColor",
                                m_cornerIndexColors.gather(*data->colors(), *data->triangleColorIndices(), base), 4,
                                GL_UNSIGNED_BYTE, true);
    }
    // Corner colours already hold one entry per corner, so they are passed on without gathering.
    if (m_settings.cornerColorEnabled)
        attributes[3] =
            enableHostAttribute(program, "cornerColor", data->cornerColors()->hostData(), 4, GL_FLOAT, false);
    return units;
}

} // namespace Velm
