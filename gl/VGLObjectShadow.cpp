/*
 * Renders a list of meshes in three steps: the meshes go into colour, position and depth textures,
 * a full-screen quad turns the positions into a shadow texture, and a second quad merges colour,
 * shadow and depth into the framebuffer that was bound at the start. The first two steps share one
 * borrowed framebuffer, which has to be given back before the third. draw() picks the function
 * tables that the two quad steps use, so these run only from there. When a precondition fails, the
 * meshes are drawn straight into the bound framebuffer.
 */
#include "gl/VGLObjectShadow.h"

#include "gl/GLHelpers.h"
#include "gl/HGLGeom.h"
#include "gl/VGLFeatures.h"
#include "gl/VGLFramebuffer.h"
#include "gl/VGLFramebufferPool.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLTexture.h"
#include "gl/VGLTextureDepthComp.h"
#include "gl/VGLTextureRGBA32.h"
#include "gl/ViewportShaders.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector2D>

namespace Velm {

namespace {

// Two triangles that cover clip space from -1 to 1. Corners pair by index with kTexCoords, so (-1,
// -1) samples (0, 0) and (1, 1) samples (1, 1).
const GLfloat kShadowQuad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
const GLfloat kTexCoords[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};

QOpenGLBuffer* makeBuffer(const GLfloat* data, int bytes)
{
    auto* buffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    buffer->create();
    buffer->bind();
    buffer->allocate(data, bytes);
    buffer->release();
    return buffer;
}

bool contextOffersOffscreenPasses()
{
    // The mesh pass writes colour and position at once, hence two draw buffers and two colour
    // attachments; its depth goes into a texture because composePass() samples it.
    const VGLFeatures f = VGLFeatures::current();
    return f.framebufferObjects && f.floatTextures && f.depthTextures && f.maxDrawBuffers >= 2
           && f.maxColorAttachments >= 2;
}

} // namespace

VGLObjectShadow::Targets::Targets(QSize size) : size(size)
{
    bool ok[4] = {true, true, true, true};
    color = new VGLTexture(size, GL_NEAREST, GL_CLAMP_TO_EDGE, &ok[0]);
    shadow = new VGLTexture(size, GL_NEAREST, GL_CLAMP_TO_EDGE, &ok[1]);
    positions = new VGLTextureRGBA32(size, GL_NEAREST, GL_CLAMP_TO_EDGE, &ok[2]);
    depth = new VGLTextureDepthComp(size, GL_NEAREST, GL_CLAMP_TO_EDGE, &ok[3]);
    // One failed allocation makes the whole set unusable, since the passes need all four textures.
    valid = ok[0] && ok[1] && ok[2] && ok[3];
}

VGLObjectShadow::Targets::~Targets()
{
    delete color;
    delete shadow;
    delete positions;
    delete depth;
}

VGLObjectShadow::VGLObjectShadow()
{
    // Without a current context the buffers and programs stay null, and draw() then takes the
    // direct path whatever setOffscreenSupported() says later.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    m_quadBuffer = makeBuffer(kShadowQuad, int(sizeof(kShadowQuad)));
    m_texCoordBuffer = makeBuffer(kTexCoords, int(sizeof(kTexCoords)));
    detail::initViewportShaders();
    m_composeProgram = createShaderProgram(QStringLiteral(":/VGLObjectShadow/vglobjectshadowshadercompose.vert"),
                                           QStringLiteral(":/VGLObjectShadow/vglobjectshadowshadercompose.frag"));
    m_shadowProgram = createShaderProgram(QStringLiteral(":/VGLObjectShadow/vglobjectshadow.vert"),
                                          QStringLiteral(":/VGLObjectShadow/vglobjectshadow.frag"));
    m_offscreenSupported = contextOffersOffscreenPasses();
}

VGLObjectShadow::~VGLObjectShadow()
{
    delete m_targets;
    delete m_shadowProgram;
    delete m_composeProgram;
    if (m_quadBuffer)
        m_quadBuffer->destroy();
    if (m_texCoordBuffer)
        m_texCoordBuffer->destroy();
    delete m_quadBuffer;
    delete m_texCoordBuffer;
}

void VGLObjectShadow::addGeom(HGLGeom* geom)
{
    // Duplicates are kept: a mesh added twice is drawn twice and needs two removeGeom() calls.
    m_meshes.append(geom);
}

void VGLObjectShadow::removeGeom(HGLGeom* geom)
{
    const int index = m_meshes.indexOf(geom);
    if (index >= 0)
        m_meshes.remove(index);
}

void VGLObjectShadow::clearGeoms()
{
    m_meshes.clear();
}

void VGLObjectShadow::drawMeshes(const VGLRenderContext& context)
{
    for (HGLGeom* mesh : qAsConst(m_meshes))
        if (mesh && mesh->isVisible())
            mesh->draw(context);
}

void VGLObjectShadow::draw(const VGLRenderContext& context)
{
    // The empty size check also keeps Targets from being made with no width or height.
    const bool shadowed = m_enabled && m_offscreenSupported && m_shadowProgram && m_composeProgram
                          && QOpenGLContext::currentContext() && context.framebufferPool()
                          && !context.viewportSize().isEmpty();
    if (!shadowed) {
        delete m_targets;
        m_targets = nullptr;
        drawMeshes(context);
        return;
    }
    // The targets must match the viewport exactly, because shadowPass() gives the shader the
    // viewport size as the screen size.
    if (m_targets && m_targets->size != context.viewportSize()) {
        delete m_targets;
        m_targets = nullptr;
    }
    if (!m_targets)
        m_targets = new Targets(context.viewportSize());
    // An invalid set is kept, so a failing allocation is not repeated every frame; a new size or
    // an unshadowed frame deletes it, and the next shadowed frame tries again.
    if (!m_targets->isValid()) {
        drawMeshes(context);
        return;
    }

    // The tables of the context drawing now (the viewport's), not of the one
    // current at construction.
    QOpenGLContext* current = QOpenGLContext::currentContext();
    m_functions = current->functions();
    m_extraFunctions = current->extraFunctions();
    {
        VGLBorrowedFramebuffer framebuffer(context.framebufferPool());
        framebuffer->attachTexture(*m_targets->color, GL_COLOR_ATTACHMENT0);
        framebuffer->attachTexture(*m_targets->positions, GL_COLOR_ATTACHMENT0 + 1);
        framebuffer->attachTexture(*m_targets->depth, GL_DEPTH_ATTACHMENT);
        glClearColor(0, 0, 0, 0);
        glEnable(GL_DEPTH_TEST);
        const GLenum both[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT0 + 1};
        // Has to come before glClear, which clears only the colour buffers selected for drawing.
        // Both textures start at zero, so a pixel where no position is written reads as (0, 0, 0,
        // 0) in the shadow pass.
        m_extraFunctions->glDrawBuffers(2, both);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawMeshes(context);

        // The shadow pass samples the positions, and reading a texture that is still attached to
        // the bound framebuffer gives undefined results.
        framebuffer->detachAll();
        framebuffer->attachTexture(*m_targets->shadow, GL_COLOR_ATTACHMENT0);
        // The quad has to reach every pixel, and no depth texture is attached for this pass.
        glDisable(GL_DEPTH_TEST);
        const GLenum first[] = {GL_COLOR_ATTACHMENT0};
        m_extraFunctions->glDrawBuffers(1, first);
        shadowPass(context);
        glEnable(GL_DEPTH_TEST);
        // Leaving the scope detaches, gives the framebuffer back and binds the
        // framebuffer that was bound before.
    }
    // Runs after the scope so that the result lands in the caller's framebuffer and the depth
    // texture is no longer attached while it is sampled.
    composePass();
}

void VGLObjectShadow::drawQuad(QOpenGLShaderProgram* program)
{
    // Expects the program to be bound. An attribute pointer remembers the buffer bound when it is
    // set, so each buffer must be bound before its own setAttributeBuffer() and may be released
    // before the draw.
    m_quadBuffer->bind();
    const int vertex = program->attributeLocation("vertex");
    program->setAttributeBuffer(vertex, GL_FLOAT, 0, 2);
    program->enableAttributeArray(vertex);
    m_texCoordBuffer->bind();
    const int texCoord = program->attributeLocation("texCoord");
    program->setAttributeBuffer(texCoord, GL_FLOAT, 0, 2);
    program->enableAttributeArray(texCoord);
    m_texCoordBuffer->release();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    program->disableAttributeArray(vertex);
    program->disableAttributeArray(texCoord);
}

void VGLObjectShadow::shadowPass(const VGLRenderContext& context)
{
    // bind() and release() act on the active unit, so unit 2 stays active for both and matches the
    // sampler value set below.
    m_functions->glActiveTexture(GL_TEXTURE2);
    m_targets->positions->bind();
    m_shadowProgram->bind();
    m_shadowProgram->setUniformValue("textureXYZ", 2);
    const QSize size = context.viewportSize();
    m_shadowProgram->setUniformValue("screenSize", QVector2D(float(size.width()), float(size.height())));
    m_shadowProgram->setUniformValue("shadowIntensity", m_shadowIntensity);
    drawQuad(m_shadowProgram);
    m_shadowProgram->release();
    m_targets->positions->release();
    m_functions->glActiveTexture(GL_TEXTURE0);
}

void VGLObjectShadow::composePass()
{
    m_functions->glActiveTexture(GL_TEXTURE0);
    m_targets->color->bind();
    m_functions->glActiveTexture(GL_TEXTURE1);
    m_targets->shadow->bind();
    m_functions->glActiveTexture(GL_TEXTURE2);
    m_targets->depth->bind();
    m_composeProgram->bind();
    m_composeProgram->setUniformValue("textureColorBackground", 0);
    m_composeProgram->setUniformValue("textureColorForeground", 1);
    m_composeProgram->setUniformValue("textureDepth", 2);
    // The quad is tested against the depth the target already holds; GL also writes no depth while
    // the test is off.
    glEnable(GL_DEPTH_TEST);
    drawQuad(m_composeProgram);
    m_composeProgram->release();
    // Unit 2 is still active, so depth is released first; stepping back down leaves unit 0 active
    // at the end.
    m_targets->depth->release();
    m_functions->glActiveTexture(GL_TEXTURE1);
    m_targets->shadow->release();
    m_functions->glActiveTexture(GL_TEXTURE0);
    m_targets->color->release();
}

} // namespace Velm
