/*
 * Draws copies of the base's rectangle on a list of tiles and puts line sets over them, all placed
 * from one image size and one tile offset. updateMatrices turns these two values into the base's
 * model matrix and a UV matrix for the lines. replaceLines uploads a line set as a vertex and
 * index buffer pair, which drawLines later renders. draw calls the base's passes directly instead
 * of the base's draw, so that it can give each tile its own matrix and leave the frame until last.
 */
#include "gl/VGLImageRendererWire.h"

#include "gl/GLHelpers.h"
#include "gl/OverlayDrawing.h"
#include "gl/VGLRenderContext.h"

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>

namespace Velm {

namespace {

// The pointers and the count are references, so one routine serves both the wireframe and the
// grid. Null pointers on the first call are fine to delete, and empty lists give a count of 0,
// which drawLines skips.
void replaceLines(const QVector<QVector3D>& vertices, const QVector<int>& indices, QOpenGLBuffer*& vertexBuffer,
                  QOpenGLBuffer*& indexBuffer, int& indexCount)
{
    delete vertexBuffer;
    delete indexBuffer;
    vertexBuffer = newStaticArrayBuffer(vertices.constData(), vertices.size() * int(sizeof(QVector3D)));
    // The int indices are uploaded unchanged and read by drawLines as GL_UNSIGNED_INT, so the
    // sizes have to agree.
    static_assert(sizeof(int) == sizeof(GLuint), "indices are 32-bit");
    indexBuffer = new QOpenGLBuffer(QOpenGLBuffer::IndexBuffer);
    indexBuffer->create();
    indexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    if (indexBuffer->bind()) {
        indexBuffer->allocate(indices.constData(), indices.size() * int(sizeof(int)));
        indexBuffer->release();
    }
    indexCount = indices.size();
}

} // namespace

VGLImageRendererWire::VGLImageRendererWire()
{
    m_wireProgram = createOverlayProgram(QStringLiteral(":/VGLShaderConst/Shader.vert"),
                                         QStringLiteral(":/VGLShaderConst/Shader.frag"), "vertex");
}

VGLImageRendererWire::~VGLImageRendererWire()
{
    delete m_wireProgram;
    delete m_wireVertices;
    delete m_wireIndices;
    delete m_gridVertices;
    delete m_gridIndices;
}

void VGLImageRendererWire::setWireframe(const QVector<QVector3D>& vertices, const QVector<int>& indices)
{
    replaceLines(vertices, indices, m_wireVertices, m_wireIndices, m_wireIndexCount);
}

void VGLImageRendererWire::setGrid(const QVector<QVector3D>& vertices, const QVector<int>& indices)
{
    replaceLines(vertices, indices, m_gridVertices, m_gridIndices, m_gridIndexCount);
}

void VGLImageRendererWire::setImageSize(QSize size)
{
    m_uvImageSize = size;
    updateMatrices();
}

void VGLImageRendererWire::setImage(QSize size, VGLTexture* texture)
{
    // The base sizes its rectangle and the matrices take their tile step from the same size, so
    // neighbouring tiles meet edge to edge. setImageSize alone changes the matrices but not the
    // base's rectangle.
    VGLImageRenderer::setImage(size, texture);
    setImageSize(size);
}

void VGLImageRendererWire::setUVOffset(const QPoint& offset)
{
    m_uvOffset = offset;
    updateMatrices();
}

void VGLImageRendererWire::updateMatrices()
{
    const float w = float(m_uvImageSize.width());
    const float h = float(m_uvImageSize.height());
    const float u = float(m_uvOffset.x());
    const float v = float(m_uvOffset.y());
    // The base's rectangle (image and frame) lies over tile (u, v); uvMatrix
    // takes UV back to the unshifted frame, so UV (s, t) lands at (s w, t h).
    QMatrix4x4 model;
    model.translate(u * w, v * h, 0);
    setModelMatrix(model);
    m_uvMatrix.setToIdentity();
    m_uvMatrix.scale(w, h, 1);
    // Qt multiplies on the right, so a point is shifted first, in UV units, and scaled afterwards.
    // With w = 200, h = 100 and offset (1, 0), UV (0.5, 0.5) becomes (-100, 50), and the model
    // matrix then adds 200 to give (100, 50).
    m_uvMatrix.translate(-u, -v, 0);
}

void VGLImageRendererWire::drawLines(const VGLRenderContext& context, const QMatrix4x4& modelView,
                                     QOpenGLBuffer* vertices, QOpenGLBuffer* indices, int indexCount)
{
    if (!m_wireProgram || !vertices || !indices || indexCount <= 0 || !m_wireProgram->bind())
        return;
    m_wireProgram->setUniformValue("modelViewMatrix", modelView);
    m_wireProgram->setUniformValue("projectionMatrix", context.projectionMatrix());
    m_wireProgram->setUniformValue("color", colorToVector4D(m_wireColor));
    const int location = enableInterleavedAttributes(m_wireProgram, vertices, {{"vertex", 0, 3}}, 0).first();
    glLineWidth(1.0f);
    if (location >= 0 && indices->bind()) {
        glDrawElements(GL_LINES, indexCount, GL_UNSIGNED_INT, nullptr);
        indices->release();
    }
    disableAttributes(m_wireProgram, {location});
    m_wireProgram->release();
}

void VGLImageRendererWire::draw(const VGLRenderContext& context)
{
    const QMatrix4x4 modelView = context.viewMatrix() * modelMatrix();
    // The shift in the model matrix cancels the one in m_uvMatrix, so the lines stay in place when
    // the offset changes.
    const QMatrix4x4 uvModelView = modelView * m_uvMatrix;
    const float w = float(m_uvImageSize.width());
    const float h = float(m_uvImageSize.height());

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (hasImage()) {
        for (const QPoint& tile : qAsConst(m_tiles)) {
            // Tile (x, y) at (x w, y h) whatever the offset.
            QMatrix4x4 tileModelView = modelView;
            // modelView already includes the shift to the offset tile, so only the difference is
            // added: with offset (1, 0) and w = 200, tile (3, 0) moves by 400 on top of 200, which
            // is 3 x 200.
            tileModelView.translate(float(tile.x() - m_uvOffset.x()) * w, float(tile.y() - m_uvOffset.y()) * h, 0);
            drawBackground(context, tileModelView);
            drawImage(context, tileModelView);
        }
    }
    glDisable(GL_BLEND);

    // From here call order alone decides what is on top: grid, then wireframe, then frame.
    glDisable(GL_DEPTH_TEST);
    if (hasGrid())
        drawLines(context, uvModelView, m_gridVertices, m_gridIndices, m_gridIndexCount);
    if (hasWireframe() && m_wireVisible)
        drawLines(context, uvModelView, m_wireVertices, m_wireIndices, m_wireIndexCount);
    // Uses modelView without the UV matrix, because the corner buffer is in pixels already.
    if (hasGrid())
        drawFrame(context, modelView);
    // Depth testing ends up on, whatever its state was before the call.
    glEnable(GL_DEPTH_TEST);
}

} // namespace Velm
