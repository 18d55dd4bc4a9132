/*
 * Draws a rectangle in up to three passes over the same four corners: a line loop, a tiled backing
 * and the textured image. setImage builds the corner and UV buffers for one size, while the
 * programs and the index buffer made by the constructor serve any size. draw works out one
 * model-view matrix and hands it to the passes, each of which binds its own program, returns early
 * when something it needs is absent and releases what it bound. A non-null m_image also tells the
 * passes that setImage has made the buffers.
 */
#include "gl/VGLImageRenderer.h"

#include "gl/GLHelpers.h"
#include "gl/OverlayDrawing.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLTexture.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector2D>
#include <QVector3D>

namespace Velm {

namespace {

// Points the program's attribute at a tightly packed float buffer; -1 when
// the program lacks it.
int enableAttribute(QOpenGLShaderProgram* program, const char* name, QOpenGLBuffer* buffer, int floatCount)
{
    // The list has a single entry, so the first location returned is the one for name.
    return enableInterleavedAttributes(program, buffer, {{name, 0, floatCount}}, 0).first();
}

} // namespace

VGLImageRenderer::VGLImageRenderer()
{
    m_constProgram = createOverlayProgram(QStringLiteral(":/VGLShaderConst/Shader.vert"),
                                          QStringLiteral(":/VGLShaderConst/Shader.frag"), "vertex");
    m_constTextureProgram = createOverlayProgram(QStringLiteral(":/VGLShaderConstTexture/Shader.vert"),
                                                 QStringLiteral(":/VGLShaderConstTexture/Shader.frag"), "vertex");
    m_tileProgram = createOverlayProgram(QStringLiteral(":/VGLImageRenderer/Shader.vert"),
                                         QStringLiteral(":/VGLImageRenderer/Shader.frag"), "vertex");
    // Two triangles over the corners in setImage's order: 0, 1, 3 is (0, 0), (w, 0), (0, h) and 1,
    // 2, 3 is (w, 0), (w, h), (0, h). A change to the corner order has to be matched here.
    const GLuint indices[6] = {0, 1, 3, 1, 2, 3};
    m_indexBuffer = new QOpenGLBuffer(QOpenGLBuffer::IndexBuffer);
    m_indexBuffer->create();
    m_indexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    // allocate fills whichever index buffer is bound, so it runs only after a successful bind.
    if (m_indexBuffer->bind()) {
        m_indexBuffer->allocate(indices, int(sizeof(indices)));
        m_indexBuffer->release();
    }
}

VGLImageRenderer::~VGLImageRenderer()
{
    // Frees the corner and UV buffers; the deletes below cover what lives as long as the renderer.
    clearImage();
    delete m_constProgram;
    delete m_constTextureProgram;
    delete m_tileProgram;
    delete m_indexBuffer;
}

void VGLImageRenderer::setImage(QSize size, VGLTexture* texture)
{
    // The old buffers must go before their pointers are overwritten below.
    clearImage();
    m_image = texture;
    m_imageSize = size;
    const float w = float(size.width());
    const float h = float(size.height());
    const QVector3D corners[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
    // Matches corners entry by entry: for a 200 by 100 image, corner 2 is (200, 100, 0) with UV
    // (1, 1).
    const QVector2D uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m_cornerBuffer = newStaticArrayBuffer(corners, int(sizeof(corners)));
    m_uvBuffer = newStaticArrayBuffer(uvs, int(sizeof(uvs)));
}

void VGLImageRenderer::clearImage()
{
    // Deleting null does nothing, so this also works before any image was set, and the resets
    // below let it run twice.
    delete m_cornerBuffer;
    delete m_uvBuffer;
    m_cornerBuffer = nullptr;
    m_uvBuffer = nullptr;
    m_image = nullptr;
    m_imageSize = QSize(-1, -1);
}

void VGLImageRenderer::setBackground(QSize tileSize, VGLTexture* texture)
{
    // Only the pointer and the tile size are kept. The rectangle comes from the image's corner
    // buffer, so a background without an image draws nothing.
    m_background = texture;
    m_tileSize = tileSize;
}

void VGLImageRenderer::clearBackground()
{
    m_background = nullptr;
    m_tileSize = QSize(-1, -1);
}

void VGLImageRenderer::draw(const VGLRenderContext& context)
{
    if (!m_image)
        return;
    // Applied to a point from right to left: the model matrix first, then the view.
    const QMatrix4x4 modelView = context.viewMatrix() * m_modelMatrix;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawFrame(context, modelView);
    // The background has to come before the image, because blending mixes transparent texels with
    // what is already in the framebuffer.
    drawBackground(context, modelView);
    drawImage(context, modelView);
    // Blending ends up off, whatever its state was before the call.
    glDisable(GL_BLEND);
}

void VGLImageRenderer::drawFrame(const VGLRenderContext& context, const QMatrix4x4& modelView)
{
    // bind stands last in the condition, so an early return leaves no newly bound program behind.
    if (!m_image || !m_constProgram || !m_constProgram->bind())
        return;
    m_constProgram->setUniformValue("modelViewMatrix", modelView);
    m_constProgram->setUniformValue("projectionMatrix", context.projectionMatrix());
    m_constProgram->setUniformValue("color", colorToVector4D(m_frameColor));
    // The corners run round the rectangle in order, so a line loop closes the border from corner 3
    // back to corner 0 without the index buffer.
    const int location = enableAttribute(m_constProgram, "vertex", m_cornerBuffer, 3);
    glLineWidth(m_frameWidth);
    if (location >= 0)
        glDrawArrays(GL_LINE_LOOP, 0, 4);
    // Line width is context state and would otherwise carry over to lines drawn later.
    glLineWidth(1.0f);
    disableAttributes(m_constProgram, {location});
    m_constProgram->release();
}

void VGLImageRenderer::drawBackground(const VGLRenderContext& context, const QMatrix4x4& modelView)
{
    const QSize viewport = context.viewportSize();
    QOpenGLFunctions* f = drawingFunctions(context);
    // An empty viewport has to stop here, since its width and height are divisors below.
    if (!m_image || !m_background || !f || m_tileSize.isEmpty() || viewport.isEmpty() || !m_tileProgram
        || !m_tileProgram->bind())
        return;
    QMatrix4x4 behind = modelView;
    // Moves the backing 0.01 along negative model z so that it does not share the image's depth.
    // behind is a copy, so the caller's matrix stays as it was.
    behind.translate(0, 0, -0.01f);
    m_tileProgram->setUniformValue("modelViewMatrix", behind);
    m_tileProgram->setUniformValue("projectionMatrix", context.projectionMatrix());
    // Normalised device coordinates span 2 units across the viewport: a 16 pixel tile in an 800
    // pixel wide viewport gives 2 x 16 / 800 = 0.04. Starting with 2.0f keeps the division in
    // floating point.
    m_tileProgram->setUniformValue("tileSize", QVector2D(2.0f * m_tileSize.width() / viewport.width(),
                                                         2.0f * m_tileSize.height() / viewport.height()));
    const int location = enableAttribute(m_tileProgram, "vertex", m_cornerBuffer, 3);
    f->glActiveTexture(GL_TEXTURE0);
    m_background->bind();
    m_tileProgram->setUniformValue("texture", 0);
    if (location >= 0 && m_indexBuffer->bind()) {
        // With an index buffer bound, the null pointer means byte offset 0 in that buffer.
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        m_indexBuffer->release();
    }
    m_background->release();
    disableAttributes(m_tileProgram, {location});
    m_tileProgram->release();
}

void VGLImageRenderer::drawImage(const VGLRenderContext& context, const QMatrix4x4& modelView)
{
    QOpenGLFunctions* f = drawingFunctions(context);
    if (!m_image || !f || !m_constTextureProgram || !m_constTextureProgram->bind())
        return;
    QOpenGLShaderProgram* program = m_constTextureProgram;
    program->setUniformValue("modelViewMatrix", modelView);
    program->setUniformValue("projectionMatrix", context.projectionMatrix());
    const int vertexAt = enableAttribute(program, "vertex", m_cornerBuffer, 3);
    const int texCoordAt = enableAttribute(program, "texCoord", m_uvBuffer, 2);
    f->glActiveTexture(GL_TEXTURE0);
    m_image->bind();
    // Sharp texels when zoomed in, smoothed when zoomed out; the texture's
    // own filter is put back afterwards.
    const GLint filter = m_image->filter();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // A sampler uniform takes the number of a texture unit, here unit 0 as activated above, not a
    // texture id.
    program->setUniformValue("texture", 0);
    if (vertexAt >= 0 && m_indexBuffer->bind()) {
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        m_indexBuffer->release();
    }
    // glTexParameteri changes the texture that is bound, so the filter must be put back before
    // release. The one saved value goes to both settings.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    m_image->release();
    disableAttributes(program, {vertexAt, texCoordAt});
    program->release();
}

} // namespace Velm
