#pragma once
// Point markers: every point is drawn as a screen-aligned square image of a
// fixed size in pixels (the width of the first marker image), centred on the
// projected anchor, on top of everything already in the frame. Each point
// shows one of the marker images given at construction. With occlusion
// handling, a marker whose anchor is covered by what was drawn before it in
// the frame is skipped; where the drawing context has no occlusion queries
// every marker is drawn. Anchors in front of the near or behind the far
// plane hide their whole marker.
//
// Ownership: owns its GL buffers, programs, marker textures and query.
// Threads: GUI thread; construction, changes, draw and destruction need a
// context of the shared family current. Failure: programs that failed to
// build (logged) make the passes that need them draw nothing; indices
// outside the lists are ignored.
#include "gl/VGLObject.h"

#include <QImage>
#include <QMatrix4x4>
#include <QSize>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

class QOpenGLBuffer;
class QOpenGLShaderProgram;

namespace Velm {

class VGLQuery;
class VGLTexture;

// One corner of a marker quad in the vertex buffer (36 bytes).
struct VGLPointVertex
{
    QVector3D position;        // offset from the anchor in pixels, z 0
    QVector2D uv;              // corner in the marker image
    QVector3D origin;          // anchor in model space
    float textureUnit = -1.0f; // marker image index
};
static_assert(sizeof(VGLPointVertex) == 36, "marker vertices are nine packed floats");

class VGLPoints : public VGLObject
{
public:
    VGLPoints(const QVector<QImage>& markerImages, bool useOcclusionQueries);
    ~VGLPoints() override;

    int count() const { return m_positions.size(); }
    // Where the points are, in model coordinates (for inspection).
    const QVector<QVector3D>& positions() const { return m_positions; }
    QSize markerSize() const { return m_markerSize; }
    void setModelMatrix(const QMatrix4x4& matrix) { m_modelMatrix = matrix; }

    // Replaces all points; both lists must have one entry per point and the
    // images indices lie in [0, image count). Clears the hidden flags.
    void setPoints(const QVector<QVector3D>& positions, const QVector<int>& imageIndices);
    void clear();
    // In-place updates of one existing point, without reallocating buffers.
    void setPointPosition(int index, const QVector3D& position);
    void setPointImage(int index, int imageIndex);
    // Whether the last occlusion pass found the anchor covered.
    bool isPointHidden(int index) const;

    void draw(const VGLRenderContext& context) override;

private:
    VGLPoints(const VGLPoints&) = delete;
    VGLPoints& operator=(const VGLPoints&) = delete;

    void rebuildBuffers();
    void occlusionPass(const QMatrix4x4& modelView, const QMatrix4x4& projection);
    void markerPass(const VGLRenderContext& context, const QMatrix4x4& modelView);

    QVector<QVector3D> m_positions;
    QVector<int> m_imageIndices;
    int m_imageCount = 0;
    QVector<bool> m_hidden;
    QOpenGLBuffer* m_vertexBuffer = nullptr;
    QOpenGLBuffer* m_originBuffer = nullptr;
    QSize m_markerSize = QSize(-1, -1);
    QOpenGLShaderProgram* m_markerProgram = nullptr;
    QOpenGLShaderProgram* m_originProgram = nullptr;
    QVector<int> m_textureUnits;
    QVector<VGLTexture*> m_textures;
    QMatrix4x4 m_modelMatrix;
    VGLQuery* m_query = nullptr;
};

} // namespace Velm
