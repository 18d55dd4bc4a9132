/*
 * Lays out label texts as glyph quads in one vertex buffer, keeps their anchors in a second buffer
 * and draws each visible label as a range of the first. rebuild creates both buffers and records
 * where each label's vertices start and how many there are. The position and colour setters use
 * these records to overwrite fields in place, which works because neither change alters the vertex
 * count. draw can first run an occlusion pass that updates m_hidden, then walks the labels in
 * rebuild's order. m_labels, m_hidden and the two record lists share one index, so they must
 * change together.
 */
#include "gl/VGLLabels.h"

#include "gl/GLHelpers.h"
#include "gl/OcclusionPass.h"
#include "gl/OverlayDrawing.h"
#include "gl/VGLGlyphAtlas.h"
#include "gl/VGLQuery.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLTexture.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

namespace Velm {

namespace {

// Corner factors (p, q) of a glyph quad: p from the left edge, q from the top.
const QVector2D kGlyphCorners[6] = {{0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 0}};
// Must equal the number of entries in kGlyphCorners: two triangles of three corners, drawn without
// an index buffer.
const int kVerticesPerCharacter = 6;
const int kCharacterBytes = kVerticesPerCharacter * int(sizeof(VGLLabelVertex));

} // namespace

VGLLabels::VGLLabels(VGLGlyphAtlas* atlas, const QVector<VGLLabel>& labels, bool useOcclusionQueries)
    : m_labels(labels), m_hidden(labels.size(), false), m_atlas(atlas)
{
    // Without a query draw skips the occlusion pass, so the flags in m_hidden stay false.
    if (useOcclusionQueries)
        m_query = new VGLQuery;
    rebuild();
    m_labelProgram =
        createOverlayProgram(QStringLiteral(":/VGLLabels.vert"), QStringLiteral(":/VGLLabels.frag"), "origin");
    m_anchorProgram = createOverlayProgram(QStringLiteral(":/VGLLabelsPoints.vert"),
                                           QStringLiteral(":/VGLLabelsPoints.frag"), "position");
}

VGLLabels::~VGLLabels()
{
    delete m_query;
    delete m_vertexBuffer;
    delete m_anchorBuffer;
    delete m_labelProgram;
    delete m_anchorProgram;
}

void VGLLabels::setLabels(const QVector<VGLLabel>& labels)
{
    m_labels = labels;
    // The old flags belong to the old labels, so the new ones start out visible.
    m_hidden = QVector<bool>(labels.size(), false);
    rebuild();
}

void VGLLabels::clear()
{
    m_labels.clear();
    m_hidden.clear();
    rebuild();
}

void VGLLabels::addLabel(const VGLLabel& label)
{
    m_labels.append(label);
    m_hidden.append(false);
    rebuild();
}

void VGLLabels::removeLabel(int index)
{
    if (index < 0 || index >= m_labels.size())
        return;
    m_labels.remove(index);
    // Removing the same index keeps the flags of later labels lined up with them.
    m_hidden.remove(index);
    rebuild();
}

void VGLLabels::rebuild()
{
    // Both buffers are made anew, since adding or removing a text changes their size and the
    // offsets of the labels after it. On the constructor's call the pointers are still null.
    delete m_vertexBuffer;
    delete m_anchorBuffer;
    m_firstOffsets.clear();
    m_vertexCounts.clear();
    QVector<VGLLabelVertex> vertices;
    QVector<QVector3D> anchors;
    int byteOffset = 0;
    for (const VGLLabel& label : qAsConst(m_labels)) {
        // Recorded before any character is looked at, so a label with nothing to draw still has an
        // entry, with count 0, and the indices stay aligned.
        m_firstOffsets.append(byteOffset);
        const QVector3D color = colorToVector3D(label.color);
        int pen = 0;
        int count = 0;
        for (QChar ch : label.text) {
            // Characters the atlas lacks are left out: no quad, no advance.
            if (!m_atlas || !m_atlas->contains(ch))
                continue;
            const QRect g = m_atlas->quadRect(ch);
            const QRectF t = m_atlas->uvRect(ch);
            for (const QVector2D& corner : kGlyphCorners) {
                const float p = corner.x();
                const float q = corner.y();
                VGLLabelVertex v;
                // q runs down from the top while y points up, hence the subtraction. With left 1,
                // top 9, width 8, height 10 and pen 12, corner (0, 1) lands at (13, -1) and corner
                // (1, 0) at (21, 9).
                v.vertex = QVector3D(g.left() + p * g.width() + pen, g.top() - q * g.height(), 0);
                // v falls from the top edge to the bottom in the same way as y, so t.y() serves as
                // the top edge here.
                v.uv = QVector2D(float(t.x() + p * t.width()), float(t.y() - q * t.height()));
                // Each vertex carries its label's anchor and colour, so draw sets no uniforms
                // between labels.
                v.origin = label.position;
                v.colorMult = color;
                vertices.append(v);
                byteOffset += int(sizeof(VGLLabelVertex));
            }
            count += kVerticesPerCharacter;
            pen += m_atlas->advance(ch);
        }
        m_vertexCounts.append(count);
        anchors.append(label.position);
    }
    m_vertexTotal = vertices.size();
    m_vertexBuffer = newStaticArrayBuffer(vertices.constData(), vertices.size() * int(sizeof(VGLLabelVertex)));
    m_anchorBuffer = newStaticArrayBuffer(anchors.constData(), anchors.size() * int(sizeof(QVector3D)));
}

// Moves the anchor in both buffers, so the text and its occlusion test use the same point. The
// index is not checked here; callers keep it in range. For a label starting at byte 528, the
// origin of character 1, corner 2 is at 528 + 264 + 2 x 44 + 20 = 900.
void VGLLabels::writeAnchor(int index, const QVector3D& position)
{
    const int characters = m_vertexCounts[index] / kVerticesPerCharacter;
    if (characters > 0 && m_vertexBuffer->bind()) {
        for (int i = 0; i < characters; ++i)
            for (int k = 0; k < kVerticesPerCharacter; ++k)
                m_vertexBuffer->write(m_firstOffsets[index] + kCharacterBytes * i + int(sizeof(VGLLabelVertex)) * k
                                          + int(offsetof(VGLLabelVertex, origin)),
                                      &position, int(sizeof(QVector3D)));
        m_vertexBuffer->release();
    }
    // Done even for a label without quads, because the anchor buffer has one entry for each label.
    if (m_anchorBuffer->bind()) {
        m_anchorBuffer->write(int(sizeof(QVector3D)) * index, &position, int(sizeof(QVector3D)));
        m_anchorBuffer->release();
    }
}

void VGLLabels::setLabelPosition(int index, const QVector3D& position)
{
    if (index < 0 || index >= m_labels.size())
        return;
    // The stored label has to follow, or the next rebuild would bring back the old position.
    m_labels[index].position = position;
    writeAnchor(index, position);
}

void VGLLabels::setLabelColor(int index, const QColor& color)
{
    if (index < 0 || index >= m_labels.size())
        return;
    m_labels[index].color = color;
    const QVector3D value = colorToVector3D(color);
    const int characters = m_vertexCounts[index] / kVerticesPerCharacter;
    // Without quads there is nothing to recolour; the stored colour above is enough for a later
    // rebuild.
    if (characters == 0 || !m_vertexBuffer->bind())
        return;
    for (int i = 0; i < characters; ++i)
        for (int k = 0; k < kVerticesPerCharacter; ++k)
            m_vertexBuffer->write(m_firstOffsets[index] + kCharacterBytes * i + int(sizeof(VGLLabelVertex)) * k
                                      + int(offsetof(VGLLabelVertex, colorMult)),
                                  &value, int(sizeof(QVector3D)));
    m_vertexBuffer->release();
}

void VGLLabels::setAnchors(const QVector<QVector3D>& positions)
{
    // Surplus positions are ignored, and labels beyond the list keep their anchors. As m_labels is
    // not touched, the next rebuild returns to the stored positions.
    const int n = qMin(positions.size(), m_labels.size());
    for (int i = 0; i < n; ++i)
        writeAnchor(i, positions[i]);
}

bool VGLLabels::isLabelHidden(int index) const
{
    return index >= 0 && index < m_hidden.size() && m_hidden[index];
}

void VGLLabels::draw(const VGLRenderContext& context)
{
    const QMatrix4x4 modelView = context.viewMatrix() * m_modelMatrix;
    // Has to come before the loop below, which skips labels by m_hidden.
    if (m_query)
        runOcclusionPass(m_anchorProgram, m_anchorBuffer, modelView, context.projectionMatrix(), *m_query, m_hidden);

    const QSize viewport = context.viewportSize();
    QOpenGLFunctions* f = drawingFunctions(context);
    // The viewport check also guards the divisions for pixelScale below.
    if (!f || !m_labelProgram || !m_atlas || !m_atlas->texture() || viewport.isEmpty() || m_vertexTotal == 0
        || !m_labelProgram->bind())
        return;
    QOpenGLShaderProgram* program = m_labelProgram;
    program->setUniformValue("modelViewMatrix", modelView);
    program->setUniformValue("projectionMatrix", context.projectionMatrix());
    program->setUniformValue("projectionMatrixInv", context.projectionMatrix().inverted());
    // Size of one pixel in normalised device coordinates, which span 2 units: 2 / 800 = 0.0025 for
    // a viewport 800 pixels wide.
    program->setUniformValue("pixelScale", QVector2D(2.0f / viewport.width(), 2.0f / viewport.height()));
    program->setUniformValue("offset", QVector2D(float(m_offset.x()), float(m_offset.y())));
    program->setUniformValue("texture", 0);

    const QVector<int> locations =
        enableInterleavedAttributes(program, m_vertexBuffer,
                                    {{"vertex", int(offsetof(VGLLabelVertex, vertex)), 3},
                                     {"uv", int(offsetof(VGLLabelVertex, uv)), 2},
                                     {"origin", int(offsetof(VGLLabelVertex, origin)), 3},
                                     {"colorMult", int(offsetof(VGLLabelVertex, colorMult)), 3}},
                                    int(sizeof(VGLLabelVertex)));

    f->glActiveTexture(GL_TEXTURE0);
    m_atlas->texture()->bind();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Without the depth test, overlapping labels cover each other in list order, the later one on
    // top.
    glDisable(GL_DEPTH_TEST);
    int first = 0;
    for (int i = 0; i < m_labels.size(); ++i) {
        if (!m_hidden.value(i) && m_vertexCounts[i] > 0)
            glDrawArrays(GL_TRIANGLES, first, m_vertexCounts[i]);
        // Hidden labels advance the start as well, because their vertices remain in the buffer.
        // Counts of 12, 0 and 18 give starts of 0, 12 and 12.
        first += m_vertexCounts[i];
    }
    // Leaves depth testing on and blending off, whatever they were before the call.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    disableAttributes(program, locations);
    program->release();
}

} // namespace Velm
