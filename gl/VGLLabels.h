#pragma once
// Short texts anchored at 3D points (the point numbers beside the markers),
// drawn in screen space from a glyph atlas: each character is a quad of the
// atlas's pixel size, the baseline at the anchor's height, moved by a common
// pixel offset, on top of everything already in the frame. With occlusion
// handling, a label whose anchor is covered by what was drawn before it is
// skipped; where the drawing context has no occlusion queries every label
// is drawn. Characters missing from the atlas draw nothing and do not move
// the pen.
//
// Ownership: owns its buffers, programs and query; borrows the atlas, which
// must outlive it. Threads: GUI thread; every change, draw and destruction
// needs a context of the shared family current. Failure: programs that
// failed to build (logged) make their pass draw nothing; indices outside the
// label list are ignored.
#include "gl/VGLLabel.h"
#include "gl/VGLObject.h"

#include <QMatrix4x4>
#include <QPoint>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

class QOpenGLBuffer;
class QOpenGLShaderProgram;

namespace Velm {

class VGLGlyphAtlas;
class VGLQuery;

// One glyph-quad corner in the vertex buffer (44 bytes).
struct VGLLabelVertex
{
    QVector3D vertex;    // pixels from the anchor, y up, baseline 0
    QVector2D uv;        // in the atlas
    QVector3D origin;    // the label's anchor
    QVector3D colorMult; // the label's colour
};
static_assert(sizeof(VGLLabelVertex) == 44, "label vertices are eleven packed floats");

class VGLLabels : public VGLObject
{
public:
    VGLLabels(VGLGlyphAtlas* atlas, const QVector<VGLLabel>& labels, bool useOcclusionQueries);
    ~VGLLabels() override;

    // Pixel offset of every text from its anchor (x right, y up).
    void setOffset(const QPoint& offset) { m_offset = offset; }
    void setModelMatrix(const QMatrix4x4& matrix) { m_modelMatrix = matrix; }

    const QVector<VGLLabel>& labels() const { return m_labels; }
    int count() const { return m_labels.size(); }
    void setLabels(const QVector<VGLLabel>& labels);
    void clear();
    void addLabel(const VGLLabel& label);
    void removeLabel(int index);
    // In-place updates without a rebuild.
    void setLabelPosition(int index, const QVector3D& position);
    void setLabelColor(int index, const QColor& color);
    // Draws label i at positions[i] without changing the stored labels.
    void setAnchors(const QVector<QVector3D>& positions);
    // Whether the last occlusion pass found the anchor covered.
    bool isLabelHidden(int index) const;

    void draw(const VGLRenderContext& context) override;

private:
    VGLLabels(const VGLLabels&) = delete;
    VGLLabels& operator=(const VGLLabels&) = delete;

    void rebuild();
    void writeAnchor(int index, const QVector3D& position);

    QVector<VGLLabel> m_labels;
    QVector<bool> m_hidden;
    QVector<int> m_firstOffsets;
    QVector<int> m_vertexCounts;
    QOpenGLBuffer* m_vertexBuffer = nullptr;
    QOpenGLBuffer* m_anchorBuffer = nullptr;
    VGLGlyphAtlas* m_atlas = nullptr;
    QOpenGLShaderProgram* m_labelProgram = nullptr;
    QOpenGLShaderProgram* m_anchorProgram = nullptr;
    int m_vertexTotal = 0;
    QPoint m_offset;
    QMatrix4x4 m_modelMatrix;
    VGLQuery* m_query = nullptr;
};

} // namespace Velm
