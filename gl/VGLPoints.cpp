/*
 * Keeps a list of anchors and draws an image quad of constant pixel size at each. The points live
 * in two GL buffers that must agree: one with six full vertices per point for the markers, one
 * with the bare anchors for the occlusion pass. Setting the list rebuilds both, while single
 * changes patch bytes in place. In draw() the occlusion pass runs first and fills the hidden
 * flags, which the marker pass then reads to skip points. Both passes use the same model-view
 * matrix.
 */
#include "gl/VGLPoints.h"

#include "gl/OcclusionPass.h"
#include "gl/OverlayDrawing.h"
#include "gl/VGLQuery.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLTexture.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

namespace Velm {

namespace {

// The two triangles of a marker quad and their image coordinates.
const QVector3D kCorners[6] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
const QVector2D kCornerUVs[6] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
const int kVerticesPerPoint = 6;
// 6 vertices of 36 bytes give 216 bytes per point, the stride used for in-place writes.
const int kPointBytes = kVerticesPerPoint * int(sizeof(VGLPointVertex));

// The marker image of a fragment is chosen by its texture unit; sampler
// arrays take constant indices only in GLSL 1.20, hence one branch per image.
QString imageSelection(int imageCount)
{
    QString code;
    // For two images this yields "if (unit == 0) ... textures[0]" followed by "else if (unit == 1)
    // ... textures[1]". The second arg() fills both places marked %2.
    for (int i = 0; i < imageCount; ++i)
        code += QStringLiteral("%1if (unit == %2) color = texture2D(textures[%2], vUv);\n")
                    .arg(i ? QStringLiteral("    else ") : QStringLiteral("    "))
                    .arg(i);
    return code;
}

} // namespace

VGLPoints::VGLPoints(const QVector<QImage>& markerImages, bool useOcclusionQueries) : m_imageCount(markerImages.size())
{
    // Without images no marker program is made, and markerPass() returns at once.
    if (m_imageCount > 0) {
        QString fragment = readOverlayText(QStringLiteral(":/VGLPoints/VGLPoints.frag"));
        // The shader source is a template: the first mark becomes the length of the sampler array,
        // the second the branches that pick from it. Both must be filled before compiling.
        fragment.replace(QLatin1String("%1"), QString::number(m_imageCount));
        fragment.replace(QLatin1String("%2"), imageSelection(m_imageCount));
        m_markerProgram = createOverlayProgramFromSource(readOverlayText(QStringLiteral(":/VGLPoints/VGLPoints.vert")),
                                                         fragment, "origin");
    }
    m_originProgram = createOverlayProgram(QStringLiteral(":/VGLPoints/VGLPointsOrigin.vert"),
                                           QStringLiteral(":/VGLPoints/VGLPointsOrigin.frag"), "position");
    for (int i = 0; i < m_imageCount; ++i) {
        m_textures << new VGLTexture(markerImages[i], GL_NEAREST, GL_CLAMP_TO_EDGE);
        // Sampler i reads texture unit i, which is where markerPass() binds image i.
        m_textureUnits << i;
    }
    // Query objects are made per drawing context at the first draw there.
    if (useOcclusionQueries)
        m_query = new VGLQuery;
    m_markerSize = m_imageCount > 0 ? markerImages.first().size() : QSize(0, 0);
    rebuildBuffers();
}

VGLPoints::~VGLPoints()
{
    delete m_query;
    delete m_markerProgram;
    delete m_originProgram;
    delete m_vertexBuffer;
    delete m_originBuffer;
    qDeleteAll(m_textures);
}

void VGLPoints::setPoints(const QVector<QVector3D>& positions, const QVector<int>& imageIndices)
{
    // The longer list is cut: 5 positions with 3 image indices give 3 points. This keeps the lists
    // equally long, so one index check against count() serves them all.
    const int n = qMin(positions.size(), imageIndices.size());
    m_positions = positions.mid(0, n);
    m_imageIndices = imageIndices.mid(0, n);
    // New points count as visible until an occlusion pass says otherwise.
    m_hidden = QVector<bool>(n, false);
    rebuildBuffers();
}

void VGLPoints::clear()
{
    setPoints({}, {});
}

void VGLPoints::rebuildBuffers()
{
    delete m_vertexBuffer;
    delete m_originBuffer;
    // Corners run from -1 to 1, so they are scaled by half the width: a 16 pixel image gives
    // offsets from -8 to 8. The height is not used.
    const float half = m_markerSize.width() * 0.5f;
    QVector<VGLPointVertex> vertices;
    vertices.reserve(m_positions.size() * kVerticesPerPoint);
    for (int i = 0; i < m_positions.size(); ++i)
        for (int k = 0; k < kVerticesPerPoint; ++k)
            vertices.append({kCorners[k] * half, kCornerUVs[k], m_positions[i], float(m_imageIndices[i])});
    m_vertexBuffer = newStaticArrayBuffer(vertices.constData(), vertices.size() * int(sizeof(VGLPointVertex)));
    // One bare anchor per point, in list order, so point i is vertex i in the occlusion pass.
    m_originBuffer = newStaticArrayBuffer(m_positions.constData(), m_positions.size() * int(sizeof(QVector3D)));
}

void VGLPoints::setPointPosition(int index, const QVector3D& position)
{
    if (index < 0 || index >= count())
        return;
    m_positions[index] = position;
    if (m_vertexBuffer->bind()) {
        // The anchor is repeated in all six vertices, at byte 20 of each. For point 2, corner 1
        // the write goes to 216 * 2 + 20 + 36 = 488.
        for (int k = 0; k < kVerticesPerPoint; ++k)
            m_vertexBuffer->write(kPointBytes * index + int(offsetof(VGLPointVertex, origin))
                                      + int(sizeof(VGLPointVertex)) * k,
                                  &position, int(sizeof(QVector3D)));
        m_vertexBuffer->release();
    }
    // The occlusion pass reads this copy; left unchanged, it would test the old place while the
    // marker shows at the new one.
    if (m_originBuffer->bind()) {
        m_originBuffer->write(int(sizeof(QVector3D)) * index, &position, int(sizeof(QVector3D)));
        m_originBuffer->release();
    }
}

void VGLPoints::setPointImage(int index, int imageIndex)
{
    if (index < 0 || index >= count())
        return;
    m_imageIndices[index] = imageIndex;
    // The vertex attribute is a float, so the index is converted before its bytes are written, at
    // byte 32 of each of the six vertices.
    const float unit = float(imageIndex);
    if (m_vertexBuffer->bind()) {
        for (int k = 0; k < kVerticesPerPoint; ++k)
            m_vertexBuffer->write(kPointBytes * index + int(offsetof(VGLPointVertex, textureUnit))
                                      + int(sizeof(VGLPointVertex)) * k,
                                  &unit, int(sizeof(float)));
        m_vertexBuffer->release();
    }
}

bool VGLPoints::isPointHidden(int index) const
{
    return index >= 0 && index < m_hidden.size() && m_hidden[index];
}

void VGLPoints::draw(const VGLRenderContext& context)
{
    const QMatrix4x4 modelView = context.viewMatrix() * m_modelMatrix;
    // Must come before the markers, whose pass reads m_hidden. Without a query object the flags
    // stay false and every point is drawn.
    if (m_query)
        runOcclusionPass(m_originProgram, m_originBuffer, modelView, context.projectionMatrix(), *m_query, m_hidden);
    markerPass(context, modelView);
}

void VGLPoints::markerPass(const VGLRenderContext& context, const QMatrix4x4& modelView)
{
    QOpenGLFunctions* f = drawingFunctions(context);
    const QSize viewport = context.viewportSize();
    // bind() is tested last, so an early return leaves no program bound by this call that would
    // need a release.
    if (!m_markerProgram || !f || viewport.isEmpty() || !m_markerProgram->bind())
        return;
    QOpenGLShaderProgram* program = m_markerProgram;
    program->setUniformValue("modelViewMatrix", modelView);
    program->setUniformValue("projectionMatrix", context.projectionMatrix());
    // Clip space is 2 units across the viewport, so at 800 pixels wide one pixel is 2 / 800 =
    // 0.0025.
    program->setUniformValue("pixelScale", QVector2D(2.0f / viewport.width(), 2.0f / viewport.height()));

    const QVector<int> locations =
        enableInterleavedAttributes(program, m_vertexBuffer,
                                    {{"position", int(offsetof(VGLPointVertex, position)), 3},
                                     {"uv", int(offsetof(VGLPointVertex, uv)), 2},
                                     {"origin", int(offsetof(VGLPointVertex, origin)), 3},
                                     {"textureUnit", int(offsetof(VGLPointVertex, textureUnit)), 1}},
                                    int(sizeof(VGLPointVertex)));

    for (int i = 0; i < m_textures.size(); ++i) {
        f->glActiveTexture(GLenum(GL_TEXTURE0 + i));
        m_textures[i]->bind();
    }
    program->setUniformValueArray("textures", m_textureUnits.constData(), m_textureUnits.size());

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Markers ignore depth and so cover the scene; among themselves, later points cover earlier
    // ones.
    glDisable(GL_DEPTH_TEST);
    // One draw call per point lets hidden ones be left out. Point 3 uses vertices 18 to 23.
    // value() gives false past the end, so a point without a flag is drawn.
    for (int i = 0; i < count(); ++i)
        if (!m_hidden.value(i))
            glDrawArrays(GL_TRIANGLES, kVerticesPerPoint * i, kVerticesPerPoint);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    for (int i = 0; i < m_textures.size(); ++i) {
        f->glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The loop ends on the last unit, so unit 0 is made active again; with a single image it
    // already is.
    if (m_textures.size() > 1)
        f->glActiveTexture(GL_TEXTURE0);
    disableAttributes(program, locations);
    program->release();
}

} // namespace Velm
