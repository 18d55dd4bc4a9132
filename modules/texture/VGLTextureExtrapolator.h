#pragma once
// Fills the texels of a texture that are not fully opaque (alpha below 255)
// with colour spread from the fully opaque ones, coarse to fine: an image
// pyramid is built on the CPU (ExtrapolationLevels), the coarsest level is
// relaxed first, and each result, enlarged to the next finer level, is the
// starting guess there. On every level (cut into blocks of at most
// blockSize^2 texels with a margin of `iterations` texels) a diffusion shader
// runs `iterations` passes on the GPU while the level's opaque texels stay
// fixed. Every texel of the result is opaque; opaque texels of the input
// keep their exact colour.
//
// Usage: created for one extrapolation, extrapolate() once, destroyed.
//   VGLTextureExtrapolator extrapolator(20, 0.15f);
//   bool failed = false;
//   QImage filled = extrapolator.extrapolate(texture, &failed);
//
// Ownership: owns an OpenGL context of its own (sharing with the application's
// global share context) on its own offscreen surface, its programs and its
// quad buffer. Threads: GUI thread only. Progress goes through the notify
// functions, which handle pending events; the extrapolator makes its context
// current again after each report. The destructor leaves no context current.
//
// Failure: extrapolate() returns an unchanged copy of the input and sets
// *failed (when given) when the input has no fully opaque texel (or is
// empty), when the context or a shader program could not be made, or when a
// framebuffer is incomplete or GL reports an error during a pass; then
// errorMessage() says why. GL errors also go to the debug log.

#include <QImage>
#include <QString>

class QOpenGLBuffer;
class QOpenGLContext;
class QOpenGLFunctions;
class QOpenGLShaderProgram;
class QOffscreenSurface;

namespace Velm {

class VGLTextureExtrapolator
{
public:
    VGLTextureExtrapolator(int iterations, float alpha);
    ~VGLTextureExtrapolator();
    VGLTextureExtrapolator(const VGLTextureExtrapolator&) = delete;
    VGLTextureExtrapolator& operator=(const VGLTextureExtrapolator&) = delete;

    QImage extrapolate(const QImage& image, bool* failed);

    // Largest block side (4096); smaller values let tests reach the block path.
    void setBlockSize(int blockSize) { m_blockSize = blockSize; }
    int blockSize() const { return m_blockSize; }
    // Why the last extrapolate() failed; empty after a success.
    QString errorMessage() const { return m_error; }
    // False when the context or the diffusion program could not be made.
    bool isValid() const { return m_valid; }

private:
    bool makeCurrent();
    void initShaders();
    QOpenGLShaderProgram* createShaderProgram(const QString& vertexFile, const QString& fragmentFile);
    void buildQuad();
    bool checkGLError(const char* label);
    bool extrapolateCoarseToFine();
    QImage diffuseLevel(const QImage& original, const QImage& start);
    void paintPass(const QSize& size);
    void readBack(QImage& image);
    unsigned createTextureFromImage(const QImage& image);
    void fail(const QString& message);

    QOpenGLContext* m_context = nullptr;
    QOffscreenSurface* m_surface = nullptr;
    int m_iterations = 20;
    float m_alpha = 0.15f;
    int m_vertexCount = 6;
    int m_blockSize = 4096;
    QOpenGLBuffer* m_quadBuffer = nullptr;
    QOpenGLFunctions* m_functions = nullptr;
    QOpenGLShaderProgram* m_copyProgram = nullptr;
    QOpenGLShaderProgram* m_diffusionProgram = nullptr;
    QImage m_result;
    QImage m_source;
    bool m_valid = false;
    bool m_glFailed = false;
    QString m_error;
};

} // namespace Velm
