#pragma once
// The 2D texture view: the image renderer plus the UV layout of a mesh. UV
// coordinate (s, t) is drawn at (s x w, t x h) in model space, (w, h) being
// the image size of the UV mapping; the image is repeated over a list of UV
// tiles (tile (i, j) covering [i, i + 1] x [j, j + 1] in UV); the UV wireframe
// and the grid of tile borders are drawn on top without depth test; the frame
// surrounds the chosen tile (the UV offset), which moves only the frame.
//
// Ownership, threads and failure: as VGLImageRenderer; the wireframe and grid
// buffers are owned. Without a grid and with no visible wireframe only the
// tile images are drawn.
//
// Usage (texture page):
//     view.setWireframe(uvPoints, edgePairs); view.setGrid(gridPoints,
//     gridPairs); view.setTiles(usedTiles); view.setImage(size, texture);
//     view.setUVOffset({0, 0});
#include "gl/VGLImageRenderer.h"

#include <QPoint>
#include <QVector3D>
#include <QVector>

namespace Velm {

class VGLImageRendererWire : public VGLImageRenderer
{
public:
    VGLImageRendererWire();
    ~VGLImageRendererWire() override;

    void setWireColor(const QColor& color) { m_wireColor = color; }
    // Points in UV units and index pairs, one line segment per pair.
    void setWireframe(const QVector<QVector3D>& vertices, const QVector<int>& indices);
    void setGrid(const QVector<QVector3D>& vertices, const QVector<int>& indices);
    bool hasWireframe() const { return m_wireVertices != nullptr; }
    bool hasGrid() const { return m_gridVertices != nullptr; }
    void setWireframeVisible(bool visible) { m_wireVisible = visible; }

    // UV tiles that show a copy of the image.
    void setTiles(const QVector<QPoint>& tiles) { m_tiles = tiles; }
    void setTileWireframes(const QVector<QPoint>& tiles) { setTiles(tiles); }
    const QVector<QPoint>& tiles() const { return m_tiles; }

    void setImageSize(QSize size);
    void setImage(QSize size, VGLTexture* texture);
    // The tile (in whole tiles) the frame surrounds.
    void setUVOffset(const QPoint& offset);
    const QMatrix4x4& uvMatrix() const { return m_uvMatrix; }

    void draw(const VGLRenderContext& context) override;

private:
    void updateMatrices();
    void drawLines(const VGLRenderContext& context, const QMatrix4x4& modelView, QOpenGLBuffer* vertices,
                   QOpenGLBuffer* indices, int indexCount);

    QColor m_wireColor = Qt::black;
    QSize m_uvImageSize = QSize(-1, -1);
    QPoint m_uvOffset = QPoint(-1, -1);
    QMatrix4x4 m_uvMatrix;
    bool m_wireVisible = false;
    QVector<QPoint> m_tiles;
    QOpenGLShaderProgram* m_wireProgram = nullptr;
    QOpenGLBuffer* m_wireVertices = nullptr;
    QOpenGLBuffer* m_wireIndices = nullptr;
    QOpenGLBuffer* m_gridVertices = nullptr;
    QOpenGLBuffer* m_gridIndices = nullptr;
    int m_wireIndexCount = 0;
    int m_gridIndexCount = 0;
};

} // namespace Velm
