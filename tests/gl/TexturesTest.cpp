// Texture storage, image upload and read-back, filters, allocation failures.
#include "GLTestSupport.h"

#include "gl/TextureReadback.h"
#include "gl/VGLDepthTexture.h"
#include "gl/VGLImageTexture.h"
#include "gl/VGLTexture.h"
#include "gl/VGLTextureDepthComp.h"
#include "gl/VGLTextureRGBA32.h"

#include <QImage>

namespace {

// All eight colours differ, so a shifted, mirrored or flipped pixel is noticed. One has alpha 40
// in a format that is not premultiplied, so its colour channels must survive as they are. Index 5
// goes to column 1, row 1.
QImage fourByTwo()
{
    QImage image(4, 2, QImage::Format_RGBA8888);
    const QColor colors[8] = {Qt::red,    Qt::green,           Qt::blue, Qt::white, QColor(10, 20, 30, 40), Qt::black,
                              Qt::yellow, QColor(1, 2, 3, 255)};
    for (int i = 0; i < 8; ++i)
        image.setPixelColor(i % 4, i / 4, colors[i]);
    return image;
}

TEST(VGLTexture, ImageRoundTripKeepsSizePixelsAndRowOrder)
{
    REQUIRE_GL_CONTEXT();
    const QImage image = fourByTwo();
    Velm::VGLTexture texture(image, GL_NEAREST, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texture.size(), QSize(4, 2));
    // The read-back must return rows in image order. A round trip alone would also pass if neither
    // direction flipped the rows, so the next test looks at the GL texels directly.
    const QImage back = Velm::readTextureImage(texture);
    ASSERT_EQ(back.size(), image.size());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(back.pixelColor(x, y), image.pixelColor(x, y)) << x << "," << y;
}

TEST(VGLTexture, GlRowZeroIsTheImageBottomRow)
{
    REQUIRE_GL_CONTEXT();
    const QImage image = fourByTwo();
    Velm::VGLTexture texture(image, GL_NEAREST, GL_CLAMP_TO_EDGE);
    // A row is 4 * 4 = 16 bytes, a multiple of every pack alignment GL allows, so no padding can
    // occur.
    unsigned char texels[4 * 2 * 4];
    texture.bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    texture.release();
    // Texel (0, 0) is the image's bottom-left pixel, yellow.
    EXPECT_EQ(QColor(texels[0], texels[1], texels[2], texels[3]), image.pixelColor(0, 1));
}

TEST(VGLTexture, LargerImageIsRefusedAndKeepsContent)
{
    REQUIRE_GL_CONTEXT();
    const QImage image = fourByTwo();
    Velm::VGLTexture texture(image, GL_NEAREST, GL_CLAMP_TO_EDGE);
    QImage big(8, 8, QImage::Format_RGBA8888);
    big.fill(Qt::magenta);
    // The storage stays 4 x 2. The larger image must be turned down with false and leave no GL
    // error behind, and the first pixel must still be red, not magenta.
    EXPECT_FALSE(texture.setImage(big));
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    EXPECT_EQ(Velm::readTextureImage(texture).pixelColor(0, 0), image.pixelColor(0, 0));
}

TEST(VGLTextureBase, FilterAnswersLinearOrNearest)
{
    REQUIRE_GL_CONTEXT();
    struct Case
    {
        GLint created, expected;
    } cases[] = {{GL_LINEAR, GL_LINEAR}, {GL_NEAREST, GL_NEAREST}};
    for (const Case& c : cases) {
        Velm::VGLTexture texture(QSize(2, 2), c.created, GL_REPEAT);
        // The texture is bound before its filter is asked for, the order a GL parameter query
        // needs.
        texture.bind();
        EXPECT_TRUE(texture.isBound());
        EXPECT_EQ(texture.filter(), c.expected);
        texture.release();
        EXPECT_FALSE(texture.isBound());
    }
}

TEST(VGLTextureRGBA32, ReadBackOfFloatsAndOfAnEmptyTexture)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLTextureRGBA32 empty(QSize(0, 0), GL_NEAREST, GL_CLAMP_TO_EDGE);
    EXPECT_TRUE(Velm::readTextureRGBA32(empty).isEmpty());

    Velm::VGLTextureRGBA32 texture(QSize(3, 2), GL_NEAREST, GL_CLAMP_TO_EDGE);
    QVector<float> values;
    // 3 * 2 texels of four floats make 24 values, from -7.25 to 27.25. Clamping to 0..1 would
    // show, and all are exact in a float.
    for (int i = 0; i < 24; ++i)
        values << float(i) * 1.5f - 7.25f;
    texture.bind();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_RGBA, GL_FLOAT, values.constData());
    texture.release();
    const QVector<QVector4D> texels = Velm::readTextureRGBA32(texture);
    // Entry 4 is texel (1, 1), as 1 * 3 + 1 = 4, and its floats start at 4 * 4 = 16.
    ASSERT_EQ(texels.size(), 6);
    // Entry y * width + x is texel (x, y) from the bottom row.
    EXPECT_EQ(texels[4], QVector4D(values[16], values[17], values[18], values[19]));
}

TEST(VGLTextureBase, FailedAllocationClearsOkAndIsReported)
{
    REQUIRE_GL_CONTEXT();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The flag starts as true, so a false afterwards must come from the constructor. The
    // constructor must also take the GL error off the queue, or it would be blamed on a later
    // call.
    bool ok = true;
    // Larger than the driver allows: GL refuses the storage.
    Velm::VGLTexture texture(QSize(maxSize + 1, 1), GL_NEAREST, GL_CLAMP_TO_EDGE, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());

    bool fine = true;
    Velm::VGLTextureDepthComp depth(QSize(4, 4), GL_NEAREST, GL_CLAMP_TO_EDGE, &fine);
    EXPECT_TRUE(fine);
    EXPECT_EQ(depth.size(), QSize(4, 4));
}

TEST(VGLImageTexture, LivesInTheSharedFamilyAndIsReleased)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    // With no context current, the holder has to make the shared one current itself before it can
    // create the texture.
    shared->context()->doneCurrent();
    GLuint name = 0;
    {
        Velm::VGLImageTexture holder(fourByTwo(), shared);
        ASSERT_NE(holder.texture(), nullptr);
        // The name is kept outside the block, since the holder is gone when the deletion is
        // checked.
        name = holder.texture()->textureId();
        EXPECT_EQ(QOpenGLContext::currentContext(), shared->context());
        EXPECT_TRUE(glIsTexture(name));
        holder.texture()->bind();
        EXPECT_EQ(holder.texture()->filter(), GL_LINEAR);
        holder.texture()->release();
    }
    EXPECT_FALSE(glIsTexture(name));
}

TEST(VGLDepthTexture, CreateBindDestroy)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLDepthTexture depth;
    EXPECT_FALSE(depth.isCreated());
    depth.create(QSize(8, 4), GL_NEAREST);
    ASSERT_TRUE(depth.isCreated());
    depth.bind();
    EXPECT_TRUE(depth.isBound());
    GLint format = 0;
    // The query answers for the texture bound to GL_TEXTURE_2D, so it must come before release().
    // The number of depth bits is left to the driver; more than 0 shows that depth storage exists.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &format);
    EXPECT_GT(format, 0);
    depth.release();
    // The name is fetched before destroy() so that GL can be asked afterwards whether the texture
    // is gone.
    const GLuint name = depth.name();
    depth.destroy();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_FALSE(depth.isCreated());
}

} // namespace
