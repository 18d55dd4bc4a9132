#pragma once
// One image as a rectangle of its size in pixels in model space (corner
// (0, 0) to (w, h)) for the 2D texture view: the image itself, a background
// texture repeated in screen space under it (a checkerboard showing through
// transparent texels, one repeat per tile size in pixels at any zoom and
// anchored at the image corner) and a frame of lines around it. Zoomed in,
// texels show as sharp squares; zoomed out, the image is smoothed.
//
// Ownership: owns its programs and buffers; the image and background
// textures stay with the caller, who clears or replaces the image before
// deleting its texture. Threads: GUI thread; construction, changes, draw and
// destruction need a context of the shared family current. Failure: without
// an image nothing is drawn; a pass whose program failed to build (logged)
// is skipped.
#include "gl/VGLObject.h"

#include <QColor>
#include <QMatrix4x4>
#include <QSize>

class QOpenGLBuffer;
class QOpenGLShaderProgram;

namespace Velm {

class VGLTexture;

class VGLImageRenderer : public VGLObject
{
public:
    VGLImageRenderer();
    ~VGLImageRenderer() override;

    void setImage(QSize size, VGLTexture* texture);
    void clearImage();
    bool hasImage() const { return m_image != nullptr; }
    QSize currentImageSize() const { return m_imageSize; }

    // The texture must repeat (GL_REPEAT); tileSize is one repeat in pixels.
    void setBackground(QSize tileSize, VGLTexture* texture);
    void clearBackground();
    bool hasBackground() const { return m_background != nullptr; }

    void setFrameColor(const QColor& color) { m_frameColor = color; }
    void setModelMatrix(const QMatrix4x4& matrix) { m_modelMatrix = matrix; }
    const QMatrix4x4& modelMatrix() const { return m_modelMatrix; }

    void draw(const VGLRenderContext& context) override;

protected:
    // The passes over the image rectangle with another model-view matrix.
    void drawFrame(const VGLRenderContext& context, const QMatrix4x4& modelView);
    void drawBackground(const VGLRenderContext& context, const QMatrix4x4& modelView);
    void drawImage(const VGLRenderContext& context, const QMatrix4x4& modelView);
    QOpenGLShaderProgram* constProgram() const { return m_constProgram; }

private:
    VGLImageRenderer(const VGLImageRenderer&) = delete;
    VGLImageRenderer& operator=(const VGLImageRenderer&) = delete;

    QSize m_imageSize = QSize(-1, -1);
    VGLTexture* m_image = nullptr;
    VGLTexture* m_background = nullptr;
    QColor m_frameColor;
    float m_frameWidth = 0.5f;
    QOpenGLShaderProgram* m_constProgram = nullptr;
    QOpenGLShaderProgram* m_constTextureProgram = nullptr;
    QOpenGLShaderProgram* m_tileProgram = nullptr;
    QMatrix4x4 m_modelMatrix;
    QOpenGLBuffer* m_cornerBuffer = nullptr;
    QOpenGLBuffer* m_uvBuffer = nullptr;
    QOpenGLBuffer* m_indexBuffer = nullptr;
    QSize m_tileSize = QSize(-1, -1);
};

} // namespace Velm
