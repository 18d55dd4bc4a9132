// The 2D texture view: the image with sharp texels over a screen-space
// checkerboard, copies over UV tiles, the UV wireframe and grid on top and the
// frame around the chosen tile.
#include "OverlayTestSupport.h"

#include "gl/VGLImageRenderer.h"
#include "gl/VGLImageRendererWire.h"
#include "gl/VGLTexture.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <memory>

namespace {

using namespace OverlayTest;

const QSize kWireSize(64, 64);
const QColor kYellow(255, 255, 0, 255);
const QColor kMagenta(255, 0, 255, 255);
const QColor kCyan(0, 255, 255, 255);
const QColor kTransparent(0, 0, 0, 0);
const QColor kDark(80, 80, 80, 255);
const QColor kLight(160, 160, 160, 255);

// Two rows of four texels, the first row at the top.
const QColor kTexels[2][4] = {{kRed, kGreen, kBlue, kTransparent}, {kWhite, kYellow, kTransparent, kMagenta}};

QImage texelImage()
{
    QImage image(4, 2, QImage::Format_ARGB32);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i)
            image.setPixelColor(i, j, kTexels[j][i]);
    return image;
}

// The texture page's background: 16 x 16 pixels, squares of 8 in two greys.
QImage checkerboard()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelColor(x, y, (x / 8 + y / 8) % 2 ? kLight : kDark);
    return image;
}

// A 2D camera in pixels (y up) with the model origin at pixel corner
// (8, 8) from the bottom left and the given zoom.
Velm::VGLRenderContext pixelContext(const GLTest::Target& target, float zoom)
{
    QMatrix4x4 projection;
    projection.ortho(0, kWireSize.width(), 0, kWireSize.height(), -1, 1);
    QMatrix4x4 view;
    view.translate(8, 8);
    view.scale(zoom, zoom, 1);
    return target.context(view, projection);
}

// Pixel column and row (from the top) of screen point (x, y) counted from
// the bottom left.
QColor at(const QImage& image, int x, int yFromBottom)
{
    return image.pixelColor(x, kWireSize.height() - 1 - yFromBottom);
}

class VGLImageRendererWireTest : public GLTest::Fixture
{
protected:
    void SetUp() override
    {
        GLTest::Fixture::SetUp();
        if (IsSkipped())
            return;
        image = std::make_unique<Velm::VGLTexture>(texelImage(), GL_LINEAR, GL_REPEAT);
        background = std::make_unique<Velm::VGLTexture>(checkerboard(), GL_NEAREST, GL_REPEAT);
    }
    void TearDown() override
    {
        image.reset();
        background.reset();
        GLTest::Fixture::TearDown();
    }
    std::unique_ptr<Velm::VGLTexture> image;
    std::unique_ptr<Velm::VGLTexture> background;
};

TEST_F(VGLImageRendererWireTest, ZoomedImageShowsSharpTexelsAndTheCheckerboardThroughTransparentOnes)
{
    GLTest::Target target(kWireSize, kBlack);
    Velm::VGLImageRenderer renderer;
    renderer.setImage(QSize(4, 2), image.get());
    renderer.setBackground(QSize(16, 16), background.get());
    renderer.setFrameColor(kCyan);
    renderer.draw(pixelContext(target, 4));
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    const QImage frame = OverlayTest::grab(target);
    OverlayTest::saveScreenshot(frame, QStringLiteral("VGLImageRenderer-zoom4"));
    // Texel (i, j) covers 4 x 4 pixels from (8 + 4 i, 8 + 4 (1 - j)) up.
    int texelPixels = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            if (kTexels[j][i].alpha() == 0)
                continue;
            int wrong = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) {
                    // The frame, drawn first, keeps the edge pixels it lies on.
                    const QColor c = at(frame, 8 + 4 * i + dx, 8 + 4 * (1 - j) + dy);
                    wrong += c != kTexels[j][i] && c != kCyan;
                    texelPixels += c == kTexels[j][i];
                }
            EXPECT_EQ(wrong, 0) << "texel " << i << "," << j;
        }
    // At most the top row and the right column go to the frame.
    EXPECT_GE(texelPixels, 6 * 16 - 4 - 12 - 4);
    const QVector<int> frameLeft = {at(frame, 7, 10) == kCyan, at(frame, 8, 10) == kCyan};
    EXPECT_EQ(frameLeft[0] + frameLeft[1], 1);
    // Transparent texels: the checkerboard square (8..15, 0..7) pixels from
    // the image's corner.
    EXPECT_EQ(at(frame, 8 + 12, 8 + 4), kDark);
    EXPECT_EQ(at(frame, 8 + 8, 8 + 1), kDark);
    // Outside the image nothing but the frame.
    EXPECT_EQ(at(frame, 40, 40), kBlack);
    // The texture keeps its own filter.
    image->bind();
    GLint mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    image->release();
    EXPECT_EQ(mag, GL_LINEAR);
}

TEST_F(VGLImageRendererWireTest, CheckerboardKeepsItsPixelSizeAtAnyZoom)
{
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    Velm::VGLTexture transparent(clear, GL_NEAREST, GL_REPEAT);
    for (float zoom : {2.0f, 6.0f}) {
        GLTest::Target target(kWireSize, kBlack);
        Velm::VGLImageRenderer renderer;
        renderer.setImage(QSize(8, 8), &transparent);
        renderer.setBackground(QSize(16, 16), background.get());
        renderer.draw(pixelContext(target, zoom));
        const QImage frame = OverlayTest::grab(target);
        const int side = int(8 * zoom);
        int wrong = 0;
        for (int y = 1; y < side - 1; ++y)
            for (int x = 1; x < side - 1; ++x) {
                // Squares of 8 pixels anchored at the image corner; the first
                // repeat starts with the texture's first GL row.
                const QColor expected = ((x / 8) + (y / 8)) % 2 ? kDark : kLight;
                wrong += at(frame, 8 + x, 8 + y) != expected;
            }
        EXPECT_EQ(wrong, 0) << "zoom " << zoom;
    }
}

// The page makes its views while some context of the family is current; that
// context may be gone (a viewport closed or moved to another window) when the
// view draws in another one.
TEST_F(VGLImageRendererWireTest, DrawsWithTheContextItDrawsInNotTheOneItWasMadeIn)
{
    std::unique_ptr<Velm::VGLImageRenderer> renderer;
    {
        QOffscreenSurface surface;
        surface.setFormat(shared()->context()->format());
        surface.create();
        QOpenGLContext maker;
        maker.setFormat(shared()->context()->format());
        maker.setShareContext(shared()->context());
        ASSERT_TRUE(maker.create());
        ASSERT_TRUE(maker.makeCurrent(&surface));
        renderer = std::make_unique<Velm::VGLImageRenderer>();
        maker.doneCurrent();
    }
    ASSERT_TRUE(shared()->makeCurrent());
    GLTest::Target target(kWireSize, kBlack);
    renderer->setImage(QSize(4, 2), image.get());
    renderer->setBackground(QSize(16, 16), background.get());
    renderer->draw(pixelContext(target, 4));
    const QImage frame = OverlayTest::grab(target);
    // Texel (0, 0) over pixels (8..11, 12..15), a transparent one over the checkerboard.
    EXPECT_EQ(at(frame, 10, 13), kRed);
    EXPECT_EQ(at(frame, 8 + 12, 8 + 4), kDark);
    renderer.reset();
}

TEST_F(VGLImageRendererWireTest, WithoutAnImageNothingIsDrawn)
{
    GLTest::Target target(kWireSize, kBlack);
    Velm::VGLImageRenderer renderer;
    renderer.setBackground(QSize(16, 16), background.get());
    renderer.setFrameColor(kCyan);
    renderer.setImage(QSize(4, 2), image.get());
    renderer.clearImage();
    EXPECT_FALSE(renderer.hasImage());
    renderer.draw(pixelContext(target, 4));
    int changed = 0;
    const QImage frame = OverlayTest::grab(target);
    for (int y = 0; y < kWireSize.height(); ++y)
        for (int x = 0; x < kWireSize.width(); ++x)
            changed += frame.pixelColor(x, y) != kBlack;
    EXPECT_EQ(changed, 0);
}

// Columns (from the left) in the given row that hold the colour.
QVector<int> columnsOf(const QImage& image, int yFromBottom, const QColor& colour)
{
    QVector<int> columns;
    for (int x = 0; x < kWireSize.width(); ++x)
        if (at(image, x, yFromBottom) == colour)
            columns << x;
    return columns;
}

TEST_F(VGLImageRendererWireTest, TilesWireframeGridAndFrameFollowTheUVLayout)
{
    Velm::VGLImageRendererWire view;
    view.setWireColor(kOrange);
    view.setFrameColor(kCyan);
    // A wire along pixel row 12 (UV t = 9 / 16) over both tiles, and a grid line
    // along pixel column 24 (UV s = 1 + 1 / 32).
    view.setWireframe({QVector3D(1 / 16.f, 9 / 16.f, 0), QVector3D(31 / 16.f, 9 / 16.f, 0)}, {0, 1});
    view.setGrid({QVector3D(33 / 32.f, 1 / 32.f, 0), QVector3D(33 / 32.f, 31 / 32.f, 0)}, {0, 1});
    view.setTiles({QPoint(0, 0), QPoint(1, 0)});
    view.setImage(QSize(4, 2), image.get());
    view.setUVOffset(QPoint(0, 0));
    view.setWireframeVisible(true);

    auto render = [&](float zoom) {
        GLTest::Target target(kWireSize, kBlack);
        view.draw(pixelContext(target, zoom));
        EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
        return OverlayTest::grab(target);
    };
    QImage frame = render(4);
    OverlayTest::saveScreenshot(frame, QStringLiteral("VGLImageRendererWire"));
    // Both copies of the image: texel (0, 0) red at 8.. and at 24...
    EXPECT_EQ(at(frame, 9, 14), kRed);
    EXPECT_EQ(at(frame, 25, 14), kRed);
    EXPECT_EQ(at(frame, 37, 9), kMagenta);
    EXPECT_EQ(at(frame, 21, 9), kMagenta);
    // The wire over both tiles, on top of the images.
    EXPECT_EQ(at(frame, 12, 12), kOrange);
    EXPECT_EQ(at(frame, 36, 12), kOrange);
    EXPECT_EQ(at(frame, 12, 13), kGreen);
    // The grid line.
    EXPECT_EQ(at(frame, 24, 10), kOrange);
    // The frame around tile (0, 0): its top edge lies on the line y = 16.
    const auto frameRow = [&](const QImage& f) { return columnsOf(f, 16, kCyan) + columnsOf(f, 15, kCyan); };
    QVector<int> cyan = frameRow(frame);
    ASSERT_FALSE(cyan.isEmpty());
    EXPECT_GE(*std::min_element(cyan.begin(), cyan.end()), 7);
    EXPECT_LE(*std::max_element(cyan.begin(), cyan.end()), 24);

    // Another tile moves only the frame.
    view.setUVOffset(QPoint(1, 0));
    frame = render(4);
    cyan = frameRow(frame);
    ASSERT_FALSE(cyan.isEmpty());
    EXPECT_GE(*std::min_element(cyan.begin(), cyan.end()), 23);
    EXPECT_LE(*std::max_element(cyan.begin(), cyan.end()), 40);
    EXPECT_EQ(at(frame, 9, 14), kRed);
    EXPECT_EQ(at(frame, 25, 14), kRed);
    EXPECT_EQ(at(frame, 12, 12), kOrange);

    // Hidden wireframe: grid and frame stay.
    view.setWireframeVisible(false);
    frame = render(4);
    EXPECT_EQ(at(frame, 12, 12), kGreen);
    EXPECT_EQ(at(frame, 24, 10), kOrange);
    EXPECT_FALSE(frameRow(frame).isEmpty());
}

TEST_F(VGLImageRendererWireTest, WithoutGridAndWithAHiddenWireframeOnlyTheTileImagesShow)
{
    Velm::VGLImageRendererWire view;
    view.setWireColor(kOrange);
    view.setFrameColor(kCyan);
    view.setWireframe({QVector3D(1 / 16.f, 9 / 16.f, 0), QVector3D(31 / 16.f, 9 / 16.f, 0)}, {0, 1});
    view.setTiles({QPoint(1, 0)});
    view.setImage(QSize(4, 2), image.get());
    view.setUVOffset(QPoint(0, 0));
    GLTest::Target target(kWireSize, kBlack);
    view.draw(pixelContext(target, 4));
    const QImage frame = OverlayTest::grab(target);
    int other = 0;
    for (int y = 0; y < kWireSize.height(); ++y)
        for (int x = 0; x < kWireSize.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            other += c == kOrange || c == kCyan;
        }
    EXPECT_EQ(other, 0);
    // Tile (0, 0) is not listed: no image there; tile (1, 0) has it.
    EXPECT_EQ(at(frame, 9, 14), kBlack);
    EXPECT_EQ(at(frame, 25, 14), kRed);
}

} // namespace
