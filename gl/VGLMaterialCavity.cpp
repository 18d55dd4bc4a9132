/*
 * Draws a mesh surface either straight into the bound framebuffer or in two passes with
 * screen-space shading. For two passes, draw fetches or replaces the viewport's shared targets,
 * fills them through drawSurfacePass and lets drawCavityPass combine them on a full-screen quad.
 * drawSurfacePass serves both modes and takes its data from texture lookups or from arrays
 * gathered on the host. Texture, lighting and index colour are compiled into the surface program,
 * so their setters rebuild it and need a current context; colour, opacity and the cavity switch
 * are simply read at the next draw.
 */
#include "gl/VGLMaterialCavity.h"

#include "gl/GLHelpers.h"
#include "gl/ShaderVariants.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLData.h"
#include "gl/VGLFeatures.h"
#include "gl/VGLFramebuffer.h"
#include "gl/VGLFramebufferPool.h"
#include "gl/VGLMaterialContext.h"
#include "gl/VGLTexBufferColor.h"
#include "gl/VGLTexBufferVector3D.h"
#include "gl/VGLTexture.h"
#include "gl/VGLTextureDepthComp.h"
#include "gl/VGLTextureRGBA32.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

namespace Velm {

namespace {

// The parameter is a reference to an array, so sizeof gives the full 48 bytes (12 floats); a
// pointer parameter would give only the size of a pointer.
QOpenGLBuffer* makeQuadBuffer(const GLfloat (&points)[12])
{
    auto* buffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    buffer->create();
    if (buffer->bind()) {
        buffer->allocate(points, int(sizeof(points)));
        buffer->release();
    }
    return buffer;
}

// Two triangles covering clip space. Entry i of both tables describes the same corner, with
// texture coordinate (v + 1) / 2: corner (-1, 1) gets (0, 1).
const GLfloat kQuadVertices[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
const GLfloat kQuadTexCoords[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};

} // namespace

// All targets have one size because they are attached together. Nearest filtering returns stored
// values unmixed, which matters for positions and normals: a blend across an outline would belong
// to no surface.
VGLMaterialCavity::Targets::Targets(QSize targetSize)
    : size(targetSize), color(new VGLTexture(targetSize, GL_NEAREST, GL_CLAMP_TO_EDGE)),
      alternativeColor(new VGLTexture(targetSize, GL_NEAREST, GL_CLAMP_TO_EDGE)),
      normal(new VGLTextureRGBA32(targetSize, GL_NEAREST, GL_CLAMP_TO_EDGE)),
      xyz(new VGLTextureRGBA32(targetSize, GL_NEAREST, GL_CLAMP_TO_EDGE)),
      depth(new VGLTextureDepthComp(targetSize, GL_NEAREST, GL_CLAMP_TO_EDGE))
{}

VGLMaterialCavity::Targets::~Targets()
{
    delete color;
    delete alternativeColor;
    delete normal;
    delete xyz;
    delete depth;
}

VGLMaterialCavity::VGLMaterialCavity()
{
    m_quadVertices = makeQuadBuffer(kQuadVertices);
    m_quadTexCoords = makeQuadBuffer(kQuadTexCoords);
    // The base constructor has already chosen the data path, which this call reads for the variant
    // and the pinned attribute.
    rebuildSurfaceProgram();
    m_cavityProgram = pinDrawingAttribute(createShaderProgram(QStringLiteral(":/VGLMaterialCavity/shadercavity.vert"),
                                                              QStringLiteral(":/VGLMaterialCavity/shadercavity.frag")),
                                          "vertex");
    // Without a context the pointer stays null, and draw then keeps to a single pass.
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        m_extraFunctions = context->extraFunctions();
}

VGLMaterialCavity::~VGLMaterialCavity()
{
    delete m_surfaceProgram;
    delete m_cavityProgram;
    delete m_quadVertices;
    delete m_quadTexCoords;
}

void VGLMaterialCavity::setTexture(VGLTexture* texture)
{
    // Whether a texture is present is itself a compiled feature, so going from null to a texture
    // or back needs another program.
    m_texture = texture;
    rebuildSurfaceProgram();
}

void VGLMaterialCavity::setTextureEnabled(bool enabled)
{
    m_textureEnabled = enabled;
    rebuildSurfaceProgram();
}

void VGLMaterialCavity::setLightingEnabled(bool enabled)
{
    m_lightingEnabled = enabled;
    rebuildSurfaceProgram();
}

void VGLMaterialCavity::setIndexColorEnabled(bool enabled)
{
    m_indexColorEnabled = enabled;
    rebuildSurfaceProgram();
}

QStringList VGLMaterialCavity::surfaceFeatures() const
{
    QStringList names;
    // Enabling textures has no effect until one is set. With the default settings and no texture,
    // the list holds just isLightingEnabled, plus isVertexArrays on that path.
    if (m_textureEnabled && m_texture)
        names << QStringLiteral("isTextureEnabled");
    if (m_lightingEnabled)
        names << QStringLiteral("isLightingEnabled");
    if (m_indexColorEnabled)
        names << QStringLiteral("isIndexColorEnabled");
    if (usesVertexArrays())
        names << QStringLiteral("isVertexArrays");
    return names;
}

void VGLMaterialCavity::rebuildSurfaceProgram()
{
    delete m_surfaceProgram;
    // The pinned attribute is the one each path cannot draw without. If building or linking fails
    // the result is null, and draw returns early until a later rebuild succeeds.
    m_surfaceProgram = pinDrawingAttribute(createShaderVariant(QStringLiteral(":/VGLMaterialCavity/shadersurface.vert"),
                                                               QStringLiteral(":/VGLMaterialCavity/shadersurface.frag"),
                                                               surfaceFeatures()),
                                           usesVertexArrays() ? "cornerPosition" : "triangleVertexInd");
}

void VGLMaterialCavity::draw(const VGLMaterialContext& context, VGLData* data)
{
    // Reset before the early return, so a draw that does nothing also reports no two-pass run.
    m_lastDrawTwoPass = false;
    if (!m_surfaceProgram || !data || !data->positions() || !data->triangleVertexIndices())
        return;
    // Two passes need float targets, four draw buffers and a depth texture;
    // without them (or without a pool or a cavity program) the lit surface
    // still draws in one pass.
    const bool twoPass = m_cavityEnabled && m_cavityProgram && m_extraFunctions && context.framebufferPool()
                         && !context.viewportSize().isEmpty() && VGLFeatures::current().multipassTargets();
    if (!twoPass) {
        drawSurfacePass(context, data);
        return;
    }
    // One set of targets per viewport, re-created when its size changes.
    const QString key = QStringLiteral("VGLMaterialCavity");
    VGLFramebufferPool* pool = context.framebufferPool();
    // The cast is unchecked: whatever the pool holds under this key must be a Targets.
    auto* targets = static_cast<Targets*>(pool->targets(key));
    // The first cavity mesh drawn after a resize replaces the set; later ones in the same viewport
    // find the right size and reuse it.
    if (!targets || targets->size != context.viewportSize()) {
        targets = new Targets(context.viewportSize());
        pool->setTargets(key, targets);
    }
    m_targetSize = targets->size;
    {
        // The borrow ends with this scope, before the cavity pass, whose output must go to the
        // framebuffer bound earlier and not into the targets it reads.
        VGLBorrowedFramebuffer framebuffer(context.framebufferPool());
        const GLenum four[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
        m_extraFunctions->glDrawBuffers(4, four);
        // Attachment numbers follow the surface shader's outputs and differ from the units in
        // drawCavityPass: xyz is attachment 1 here but unit 3 there.
        framebuffer->attachTexture(*targets->color, GL_COLOR_ATTACHMENT0);
        framebuffer->attachTexture(*targets->xyz, GL_COLOR_ATTACHMENT1);
        framebuffer->attachTexture(*targets->normal, GL_COLOR_ATTACHMENT2);
        framebuffer->attachTexture(*targets->alternativeColor, GL_COLOR_ATTACHMENT3);
        framebuffer->attachTexture(*targets->depth, GL_DEPTH_ATTACHMENT);
        // Clears all four colour targets because four draw buffers are selected. The targets are
        // shared, so without this the previous mesh would still be in them.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSurfacePass(context, data);
        // The draw buffer selection is stored in the framebuffer object, so it goes back to one
        // before the pool lends the object again.
        const GLenum one[1] = {GL_COLOR_ATTACHMENT0};
        m_extraFunctions->glDrawBuffers(1, one);
    }
    drawCavityPass(context, *targets);
    m_lastDrawTwoPass = true;
}

void VGLMaterialCavity::drawSurfacePass(const VGLMaterialContext& context, VGLData* data)
{
    if (!m_surfaceProgram->bind())
        return;
    QOpenGLShaderProgram* program = m_surfaceProgram;
    program->setUniformValue("modelViewMatrix", context.modelViewMatrix());
    program->setUniformValue("projectionMatrix", context.projectionMatrix());
    program->setUniformValue("uniformColor", colorToVector4D(m_color));
    program->setUniformValue("opacity", m_opacity);
    // The inverse transpose keeps normals perpendicular under uneven scaling: stretching x by 2
    // multiplies a normal's x by 0.5.
    program->setUniformValue("normalMatrix", context.modelViewMatrix().inverted().transposed());
    if (usesVertexArrays()) {
        // The inner call returns 1 when it bound the surface texture and 0 otherwise, so just the
        // units in use are cleared.
        releaseTextureUnits(drawSurfaceFromVertexArrays(data));
        program->release();
        return;
    }

    // -1 marks an attribute that was not enabled; disableAttribute skips it, so the cleanup loop
    // needs no conditions.
    int attributes[4] = {-1, -1, -1, -1};
    attributes[0] = enableIndexAttribute(program, "triangleVertexInd", data->triangleVertexIndices());
    attributes[1] = enableIndexAttribute(program, "triangleCustomNormalInd", data->triangleCustomNormalIndices());
    bindTexBuffer(program, 0, data->positions(), "vertexTex", "vertexTexSize");
    bindTexBuffer(program, 1, data->customNormals(), "customNormalTex", "customNormalTexSize");
    // Units 0 and 1 are always taken. A texture adds 2 and 3, so the colour table lands on unit 4
    // with a texture and on 2 without, and 5 or 3 units are released at the end.
    int nextUnit = 2;
    if (m_textureEnabled && m_texture && data->texCoords() && data->triangleTexCoordIndices()) {
        attributes[2] = enableIndexAttribute(program, "triangleTexCoordInd", data->triangleTexCoordIndices());
        bindTexBuffer(program, 2, data->texCoords(), "texCoordTex", "texCoordTexSize");
        functions()->glActiveTexture(GL_TEXTURE3);
        m_texture->bind();
        program->setUniformValue("texture", 3);
        nextUnit = 4;
    }
    if (m_indexColorEnabled && data->colors() && data->triangleColorIndices()) {
        bindTexBuffer(program, nextUnit, data->colors(), "colorTex", "colorTexSize");
        attributes[3] = enableIndexAttribute(program, "triangleColorInd", data->triangleColorIndices());
        ++nextUnit;
    }
    // Without the corner index there is nothing to draw, but the cleanup below still has to run.
    if (attributes[0] >= 0)
        drawStream(GL_TRIANGLES, data->triangleVertexIndices(), data->selectedTriangles());
    releaseTextureUnits(nextUnit);
    for (int location : attributes)
        disableAttribute(location);
    program->release();
}

int VGLMaterialCavity::drawSurfaceFromVertexArrays(VGLData* data)
{
    QOpenGLShaderProgram* program = m_surfaceProgram;
    VGLBufferFloat* corners = data->triangleVertexIndices();
    int attributes[4] = {-1, -1, -1, -1};
    // The gathered bytes must stay in place until drawHostStream, since the attribute holds only
    // their address. Each attribute therefore has its own gather object, so filling one does not
    // disturb another.
    attributes[0] = enableHostAttribute(program, "cornerPosition",
                                        m_cornerPositions.gather(*data->positions(), *corners), 3, GL_FLOAT, false);
    if (data->customNormals() && data->triangleCustomNormalIndices())
        attributes[1] = enableHostAttribute(
            program, "cornerNormal",
            m_cornerNormals.gather(*data->customNormals(), *data->triangleCustomNormalIndices()), 3, GL_FLOAT, false);
    // Positions, normals and colours come from arrays here, so the surface texture is the only
    // user of a texture unit and takes unit 0.
    int units = 0;
    if (m_textureEnabled && m_texture && data->texCoords() && data->triangleTexCoordIndices()) {
        attributes[2] = enableHostAttribute(
            program, "cornerTexCoord", m_cornerTexCoords.gather(*data->texCoords(), *data->triangleTexCoordIndices()),
            2, GL_FLOAT, false);
        functions()->glActiveTexture(GL_TEXTURE0);
        m_texture->bind();
        program->setUniformValue("texture", 0);
        units = 1;
    }
    if (m_indexColorEnabled && data->colors() && data->triangleColorIndices()) {
        // Corners without a colour (index -1) keep the base colour.
        const QByteArray base =
            QByteArray() + char(m_color.red()) + char(m_color.green()) + char(m_color.blue()) + char(m_color.alpha());
        // Four bytes per corner, normalized to the range 0 to 1 for the shader: a red of 255
        // arrives as 1.0 and a green of 129 as about 0.506.
        attributes[3] = enableHostAttribute(program, "cornerColor",
                                            m_cornerColors.gather(*data->colors(), *data->triangleColorIndices(), base),
                                            4, GL_UNSIGNED_BYTE, true);
    }
    if (attributes[0] >= 0)
        drawHostStream(GL_TRIANGLES, corners->count(), data->selectedTriangles());
    for (int location : attributes)
        disableAttribute(location);
    return units;
}

void VGLMaterialCavity::drawCavityPass(const VGLMaterialContext& context, const Targets& targets)
{
    QOpenGLFunctions* f = functions();
    // The position in this array is the texture unit, so its order must match the sampler numbers
    // set below.
    const VGLTextureBase* inputs[5] = {targets.color, targets.depth, targets.normal, targets.xyz,
                                       targets.alternativeColor};
    for (int unit = 0; unit < 5; ++unit) {
        f->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        inputs[unit]->bind();
    }
    if (m_cavityProgram->bind()) {
        QOpenGLShaderProgram* program = m_cavityProgram;
        program->setUniformValue("textureColor", 0);
        program->setUniformValue("textureDepth", 1);
        program->setUniformValue("textureNormal", 2);
        program->setUniformValue("textureXyz", 3);
        program->setUniformValue("textureAlternativeColor", 4);
        // draw has just made the targets this same size, so one pixel on screen corresponds to one
        // texel.
        program->setUniformValue(
            "screenSize", QVector2D(float(context.viewportSize().width()), float(context.viewportSize().height())));
        const int vertexLocation = program->attributeLocation("vertex");
        const int texCoordLocation = program->attributeLocation("texCoord");
        QOpenGLBuffer* buffers[2] = {m_quadVertices, m_quadTexCoords};
        const int locations[2] = {vertexLocation, texCoordLocation};
        for (int i = 0; i < 2; ++i) {
            // A coordinate the program does not use has location -1 and is skipped; the quad is
            // still drawn as long as the vertex attribute exists.
            if (locations[i] < 0 || !buffers[i]->bind())
                continue;
            f->glEnableVertexAttribArray(GLuint(locations[i]));
            f->glVertexAttribPointer(GLuint(locations[i]), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            buffers[i]->release();
        }
        if (vertexLocation >= 0)
            glDrawArrays(GL_TRIANGLES, 0, 6);
        disableAttribute(vertexLocation);
        disableAttribute(texCoordLocation);
        program->release();
    }
    // The next cavity mesh renders into these same textures, and sampling a texture while it is
    // being rendered to is undefined, so they must not stay bound.
    releaseTextureUnits(5);
}

// False for null data too. It looks only at the colour table; the surface pass also needs triangle
// colour indices before it uses the colours.
bool hasColors(VGLData* data)
{
    return data && data->colors();
}

} // namespace Velm
