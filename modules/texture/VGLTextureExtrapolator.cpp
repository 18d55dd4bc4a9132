/*
 * Spreads colour over the texels that are not opaque by repeated shader passes, working from a
 * tiny copy of the image up to its full size. Construction makes the context, shaders and quad; if
 * that fails, later runs only return a copy of their input. A run builds the pyramid, then for
 * each level cuts the current guess and the level into matching blocks, draws each block into a
 * framebuffer of its own and joins the results into the next guess. GL errors are polled between
 * the steps and gathered in one flag, which ends the run at the next test.
 */
#include "modules/texture/VGLTextureExtrapolator.h"

#include "exchange/ImageOpacity.h"
#include "modules/texture/ExtrapolationLevels.h"
#include "modules/texture/VGLExtrapolationTarget.h"
#include "services/progress/ProgressNotify.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector2D>

#include <algorithm>
#include <cmath>

// The resources of a static library are registered by hand, outside any namespace.
static void loadTextureShaderResources()
{
    Q_INIT_RESOURCE(TextureShaders);
}

static void initTextureShaderResources()
{
    // A static local is initialised once, so further extrapolators do not register the resources
    // again. The comma expression gives the void call a value to store.
    static const bool loaded = (loadTextureShaderResources(), true);
    Q_UNUSED(loaded);
}

namespace Velm {

using namespace ExtrapolationLevels;

namespace {

const QString kBuildingText = QStringLiteral("Building coarse to fine structures...");
const QString kExtrapolationText = QStringLiteral("Texture extrapolation...");

} // namespace

VGLTextureExtrapolator::VGLTextureExtrapolator(int iterations, float alpha)
    : m_iterations(std::max(0, iterations)), m_alpha(alpha)
{
    // Must come before initShaders(), which loads its sources from these resources.
    initTextureShaderResources();
    m_surface = new QOffscreenSurface();
    m_surface->create();
    m_context = new QOpenGLContext();
    // Sharing takes effect in create(), so it has to be set before that call.
    m_context->setShareContext(QOpenGLContext::globalShareContext());
    if (!m_surface->isValid() || !m_context->create()) {
        fail(QStringLiteral("No OpenGL context for the texture extrapolation."));
        return;
    }
    initShaders();
}

VGLTextureExtrapolator::~VGLTextureExtrapolator()
{
    // The programs and the buffer hold GL objects, which can be freed only while their context is
    // current. The context is deleted before the surface it was made current on.
    if (m_context->isValid() && m_context->makeCurrent(m_surface)) {
        delete m_copyProgram;
        delete m_diffusionProgram;
        delete m_quadBuffer;
        m_context->doneCurrent();
    }
    delete m_context;
    delete m_surface;
}

bool VGLTextureExtrapolator::makeCurrent()
{
    return m_context->isValid() && m_context->makeCurrent(m_surface);
}

// Keeps only the first message, since later ones are often consequences. When a GL error has set
// the text, the more general refusal in extrapolate() does not replace it.
void VGLTextureExtrapolator::fail(const QString& message)
{
    if (!m_error.isEmpty())
        return;
    m_error = message;
    qDebug().noquote() << message;
}

void VGLTextureExtrapolator::initShaders()
{
    if (!makeCurrent()) {
        fail(QStringLiteral("The texture extrapolation's OpenGL context cannot be made current."));
        return;
    }
    m_functions = m_context->functions();
    if (!m_functions->hasOpenGLFeature(QOpenGLFunctions::Framebuffers)) {
        fail(QStringLiteral("The OpenGL driver offers no framebuffer objects for the texture extrapolation."));
        return;
    }
    // Context state that lasts: each glClear() in paintPass() uses this colour.
    m_functions->glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    m_copyProgram = createShaderProgram(QStringLiteral(":/simpleShader.vert"), QStringLiteral(":/simpleShader.frag"));
    m_diffusionProgram =
        createShaderProgram(QStringLiteral(":/simpleShader.vert"), QStringLiteral(":/laplasShader.frag"));
    buildQuad();
    // The early returns above leave this false, and extrapolate() then refuses to run.
    m_valid = m_diffusionProgram && m_quadBuffer;
    if (!m_valid)
        fail(QStringLiteral("The texture extrapolation's shader program could not be built."));
}

// Compiles both stages and links them, stopping at the first step that fails. The caller owns the
// returned program; on failure the log is printed, the program is deleted and the result is null.
QOpenGLShaderProgram* VGLTextureExtrapolator::createShaderProgram(const QString& vertexFile,
                                                                  const QString& fragmentFile)
{
    auto* program = new QOpenGLShaderProgram();
    const char* failure = nullptr;
    if (!program->addShaderFromSourceFile(QOpenGLShader::Vertex, vertexFile))
        failure = "Failed to compile vertex shader";
    else if (!program->addShaderFromSourceFile(QOpenGLShader::Fragment, fragmentFile))
        failure = "Failed to compile fragment shader";
    else if (!program->link())
        failure = "Failed to link shader program";
    if (!failure)
        return program;
    qDebug() << failure << program->log();
    delete program;
    return nullptr;
}

void VGLTextureExtrapolator::buildQuad()
{
    // Two triangles that cover the square from -1 to 1. All six positions come first, then the six
    // texture coordinates, and paintPass() relies on this order for its offsets.
    static const float data[24] = {
        -1, 1, 1, 1, -1, -1, 1, -1, 1, 1, -1, -1, // positions
        0,  1, 1, 1, 0,  0,  1, 0,  1, 1, 0,  0,  // texture coordinates
    };
    auto* buffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    if (!buffer->create() || !buffer->bind()) {
        delete buffer;
        return;
    }
    buffer->allocate(data, int(sizeof(data)));
    buffer->release();
    // Stored only after the upload, so a null member tells initShaders() that the buffer could not
    // be made.
    m_quadBuffer = buffer;
}

// Reads one GL error. The flag it sets stays set until extrapolate() resets it, so callers may
// ignore the return value and test the flag after several steps.
bool VGLTextureExtrapolator::checkGLError(const char* label)
{
    const GLenum error = m_functions->glGetError();
    if (error == GL_NO_ERROR)
        return true;
    qDebug().noquote() << QStringLiteral("OpenGL Error: %1 (%2)").arg(error).arg(QLatin1String(label));
    m_glFailed = true;
    fail(QStringLiteral("OpenGL error %1 during the texture extrapolation (%2).").arg(error).arg(QLatin1String(label)));
    return false;
}

QImage VGLTextureExtrapolator::extrapolate(const QImage& image, bool* failed)
{
    // A set-up failure keeps its message; anything else starts afresh.
    if (m_valid)
        m_error.clear();
    m_glFailed = false;
    auto refuse = [&](const QString& message) {
        fail(message);
        if (failed)
            *failed = true;
        return image.copy();
    };
    if (!m_valid || !makeCurrent())
        return refuse(QStringLiteral("The texture extrapolation has no usable OpenGL context."));
    // An error left from before this run is logged here but must not fail it, so the flag and the
    // message are reset straight after.
    checkGLError("extrapolate0");
    m_glFailed = false;
    m_error.clear();

    const qint64 transparent = image.hasAlphaChannel() ? countNonOpaquePixels(image) : 0;
    qDebug() << "Count of transparent pixels" << transparent;
    // The product is taken in 64 bits: 50000 x 50000 is 2,500,000,000, more than an int can hold.
    if (image.isNull() || transparent == qint64(image.width()) * image.height()) {
        qDebug() << "ERROR: Transparent texture";
        return refuse(QStringLiteral("The texture has no fully opaque texel to extrapolate from."));
    }

    // The upload passes the bytes to GL as RGBA, one byte per channel, so other formats are
    // converted first; an image already in this format is shared without a copy.
    m_source = image.format() == QImage::Format_RGBA8888 ? image : toRGBA8888(image);
    if (m_source.isNull())
        return refuse(QStringLiteral("The texture could not be converted for the extrapolation."));
    if (!extrapolateCoarseToFine() || m_result.isNull()) {
        m_result = QImage();
        return refuse(m_error.isEmpty() ? QStringLiteral("The texture extrapolation failed.") : m_error);
    }
    qDebug() << "Complete";
    return m_result;
}

bool VGLTextureExtrapolator::extrapolateCoarseToFine()
{
    makeCurrent();
    QElapsedTimer timer;
    timer.start();
    qDebug() << "Starting color extrapolation";
    qDebug() << "Building mipmaps";
    notifyProgressValue(kBuildingText, 0);

    // Used only to scale the progress value; for 1024 x 512 texels it is log2(512) = 9. The size
    // test of the loop decides where the pyramid ends.
    const int levelCount = int(std::log2(double(std::min(m_source.width(), m_source.height()))));
    QList<QImage> pyramid;
    pyramid.append(m_source.copy());
    int reported = 0;
    // An image whose shorter side is 1 skips this loop, and the pyramid then has one level, which
    // is still processed below.
    while (std::min(pyramid.last().width(), pyramid.last().height()) >= 2) {
        pyramid.append(halfLevel(pyramid.last()));
        if (pyramid.last().isNull()) {
            fail(QStringLiteral("Out of memory while building the texture pyramid."));
            return false;
        }
        const int value = levelCount > 0 ? int((50.0 / levelCount) * pyramid.size()) : 0;
        if (value != reported) {
            reported = value;
            notifyProgressValue(kBuildingText, value);
        }
        makeCurrent();
    }
    qDebug() << "MipMap Elapsed " << timer.elapsed();
    timer.restart();

    // The coarsest level is its own first guess.
    QImage current = pyramid.last().copy();
    notifyProgressValue(kExtrapolationText, 50);
    makeCurrent();
    qDebug() << "Processing";

    reported = 50;
    const int count = pyramid.size();
    for (int I = count - 1; I >= 0; --I) {
        const QImage level = pyramid[I];
        // Nearest-texel scaling enlarges the coarser result without blending neighbours. In the
        // first round the sizes already agree.
        current = current.scaled(level.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Both images have the same size here and are cut with the same settings; the loop relies
        // on block n of each covering the same area.
        const QList<QImage> startBlocks = cutIntoBlocks(current, m_blockSize, m_iterations);
        const QList<QImage> levelBlocks = cutIntoBlocks(level, m_blockSize, m_iterations);
        QList<QImage> resultBlocks;
        for (int n = 0; n < levelBlocks.size(); ++n) {
            VGLExtrapolationTarget target;
            QString targetError;
            if (!target.create(levelBlocks[n].size(), &targetError)) {
                fail(targetError);
                return false;
            }
            // diffuseLevel() draws into and reads from whichever framebuffer is bound, so the
            // target must stay bound until it returns.
            target.bind();
            checkGLError("paintGL0");
            resultBlocks.append(diffuseLevel(levelBlocks[n], startBlocks[n]));
            checkGLError("paintGL1");
            target.release();
            target.destroy();
            // Tested only after destroy(), because the target's destructor frees no GL objects and
            // an earlier return would leak them.
            if (m_glFailed || resultBlocks.last().isNull())
                return false;
        }
        current = joinBlocks(resultBlocks, level.size(), m_blockSize, m_iterations);
        if (current.isNull()) {
            fail(QStringLiteral("Out of memory while joining the extrapolated blocks."));
            return false;
        }
        // The second half of the progress range: with 10 levels the coarsest (I = 9) reports 100 -
        // 45 = 55 and the finest (I = 0) reports 100.
        const int value = int(100 - (50.0 / count) * I);
        if (value != reported) {
            reported = value;
            notifyProgressValue(kExtrapolationText, value);
        }
        makeCurrent();
    }
    checkGLError("paintGL2");
    checkGLError("paintGL3");
    qDebug() << "Color extrapolation finished";
    qDebug() << "Elapsed " << timer.elapsed();
    notifyProgressFinished();
    makeCurrent();
    if (m_glFailed)
        return false;
    // Stored only when no GL error was flagged; extrapolate() returns this image.
    m_result = current;
    return true;
}

unsigned VGLTextureExtrapolator::createTextureFromImage(const QImage& image)
{
    GLuint texture = 0;
    m_functions->glGenTextures(1, &texture);
    m_functions->glBindTexture(GL_TEXTURE_2D, texture);
    // RGBA8888 rows are width x 4 bytes, so they meet this alignment without padding; a row of 3
    // texels takes 12 bytes.
    m_functions->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_functions->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              image.constBits());
    // The default minifying filter expects mipmaps, and with only level 0 uploaded the texture
    // would be incomplete. GL_NEAREST also keeps neighbouring texels unmixed when sampled.
    m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_functions->glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Relaxes one block: the start image is refined pass by pass, while the original is bound
// unchanged beside it for the shader to consult. Returns a null image after a GL error.
QImage VGLTextureExtrapolator::diffuseLevel(const QImage& original, const QImage& start)
{
    checkGLError("oneLevel0");
    QImage out(original.size(), QImage::Format_RGBA8888);
    checkGLError("oneLevel1");
    if (out.isNull()) {
        fail(QStringLiteral("Out of memory for an extrapolation level."));
        return out;
    }
    // With no passes the guess is the result. Returning before the textures are made leaves
    // nothing to free.
    if (m_iterations == 0)
        return start.convertToFormat(QImage::Format_RGBA8888);
    const GLuint currentTexture = createTextureFromImage(start);
    const GLuint originalTexture = createTextureFromImage(original);
    checkGLError("oneLevel2");

    for (int pass = 0; pass < m_iterations; ++pass) {
        // Units 0 and 1 must match the sampler values that paintPass() sets for the two images.
        m_functions->glActiveTexture(GL_TEXTURE0);
        m_functions->glBindTexture(GL_TEXTURE_2D, currentTexture);
        m_functions->glActiveTexture(GL_TEXTURE1);
        m_functions->glBindTexture(GL_TEXTURE_2D, originalTexture);
        paintPass(start.size());
        m_functions->glBindTexture(GL_TEXTURE_2D, 0);
        m_functions->glActiveTexture(GL_TEXTURE0);
        m_functions->glBindTexture(GL_TEXTURE_2D, 0);

        m_functions->glBindTexture(GL_TEXTURE_2D, currentTexture);
        // Copies the drawn block back into the texture that the next pass reads. Drawing goes to
        // the framebuffer's own texture, so a pass does not sample the image it is writing.
        m_functions->glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, start.width(), start.height(), 0);
        m_functions->glBindTexture(GL_TEXTURE_2D, 0);
        // Leaves the loop rather than the method, so that both textures are still deleted below.
        if (!checkGLError("paintPass"))
            break;
    }

    checkGLError("oneLevel3");
    m_functions->glActiveTexture(GL_TEXTURE0);
    m_functions->glBindTexture(GL_TEXTURE_2D, currentTexture);
    readBack(out);
    m_functions->glBindTexture(GL_TEXTURE_2D, 0);
    checkGLError("oneLevel4");
    m_functions->glDeleteTextures(1, &currentTexture);
    m_functions->glDeleteTextures(1, &originalTexture);
    return m_glFailed ? QImage() : out;
}

void VGLTextureExtrapolator::paintPass(const QSize& size)
{
    m_functions->glClear(GL_COLOR_BUFFER_BIT);
    // One viewport pixel for each texel of the block, so the quad computes every texel once per
    // pass.
    m_functions->glViewport(0, 0, size.width(), size.height());
    m_functions->glClear(GL_COLOR_BUFFER_BIT);
    checkGLError("paintGL");

    m_quadBuffer->bind();
    m_diffusionProgram->bind();
    m_diffusionProgram->setUniformValue("image", 0);
    m_diffusionProgram->setUniformValue("originalImage", 1);
    m_diffusionProgram->setUniformValue("alpha", m_alpha);
    // The size of one texel in texture coordinates: a block 512 wide gives 1/512 = 0.001953125 in
    // u.
    m_diffusionProgram->setUniformValue("pixelSize", QVector2D(1.0f / size.width(), 1.0f / size.height()));
    QMatrix4x4 projection;
    projection.ortho(-1, 1, -1, 1, -1, 1);
    m_diffusionProgram->setUniformValue("matrixModelViewProjection", projection);
    const int vertex = m_diffusionProgram->attributeLocation("vertex");
    const int vertexT = m_diffusionProgram->attributeLocation("vertexT");
    m_diffusionProgram->enableAttributeArray(vertex);
    m_diffusionProgram->enableAttributeArray(vertexT);
    m_diffusionProgram->setAttributeBuffer(vertex, GL_FLOAT, 0, 2);
    // Skips the positions: 6 vertices of two 4-byte floats are 6 x 8 = 48 bytes, where the texture
    // coordinates begin.
    m_diffusionProgram->setAttributeBuffer(vertexT, GL_FLOAT, m_vertexCount * 8, 2);
    m_functions->glDrawArrays(GL_TRIANGLES, 0, m_vertexCount);
    m_diffusionProgram->disableAttributeArray(vertex);
    m_diffusionProgram->disableAttributeArray(vertexT);
    m_diffusionProgram->release();
    m_quadBuffer->release();
    checkGLError("paintError");
}

void VGLTextureExtrapolator::readBack(QImage& image)
{
    // The colour buffer holds the last pass; reading it directly gives the
    // same bytes as copying it into the bound texture and reading that.
    m_functions->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // No flip is needed: the upload puts the first image row at texture coordinate 0, the quad
    // pairs that with its bottom edge, and glReadPixels() starts from the bottom row.
    m_functions->glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
}

} // namespace Velm
