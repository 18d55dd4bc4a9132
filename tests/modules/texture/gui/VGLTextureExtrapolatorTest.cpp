// The GPU extrapolation against a CPU version of its passes written here
// (8-bit storage after every pass, the edge rule of the diffusion step), and
// its failure paths.
#include "modules/texture/VGLTextureExtrapolator.h"

#include "modules/texture/ExtrapolationLevels.h"

#include "../../../gl/GLTestSupport.h"

#include <QColor>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using Velm::VGLTextureExtrapolator;
namespace Levels = Velm::ExtrapolationLevels;

namespace {

// One diffusion step per texel as the shader does it on nearest-filtered
// 8-bit textures: fixed where the level is opaque, else the 8-neighbour
// Laplacian step; neighbour coordinates at or past 1 read at 0.99, below 0 at 0.
QImage cpuDiffuse(const QImage& original, QImage current, int iterations, float alpha)
{
    // Nearest-filter lookup of one coordinate among n texels. With n = 37, the right neighbour of
    // texel 36 sits at 37.5/37, is read at 0.99 and gives floor(36.63) = 36, the edge texel
    // itself. On sides well over 100 it is no longer the last texel: n = 200 gives 198.
    const int w = original.width(), h = original.height();
    auto texel = [](float s, int n) {
        if (s >= 1.0f)
            s = 0.99f;
        if (s < 0.0f)
            s = 0.0f;
        // A coordinate just under 1 can round up to n when multiplied, so the index is capped at
        // the last texel.
        return std::min(n - 1, int(std::floor(s * float(n))));
    };
    for (int pass = 0; pass < iterations; ++pass) {
        // Each pass writes into a fresh image, so every texel reads its neighbours as the previous
        // pass left them, whatever the loop order.
        QImage next(w, h, QImage::Format_RGBA8888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb o = original.pixel(x, y);
                // Whether a texel is fixed is asked of the level, not of the current image: filled
                // holes are written with alpha 255 and would otherwise freeze after the first
                // pass.
                if (qAlpha(o) == 255) {
                    next.setPixel(x, y, o);
                    continue;
                }
                const float sx = (x + 0.5f) / float(w), sy = (y + 0.5f) / float(h);
                float sum[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        const QRgb n = current.pixel(texel(sx + i / float(w), w), texel(sy + j / float(h), h));
                        const float c[3] = {qRed(n) / 255.0f, qGreen(n) / 255.0f, qBlue(n) / 255.0f};
                        for (int k = 0; k < 3; ++k)
                            (i == 0 && j == 0 ? centre[k] : sum[k]) += c[k];
                    }
                int out[3];
                for (int k = 0; k < 3; ++k) {
                    // In a flat area the sum is eight times the centre and nothing changes. With
                    // alpha 0.15, a centre of 0 among eight neighbours of 1 gives 1.2, hence the
                    // clamp to 0..1.
                    const float v = centre[k] + alpha * (sum[k] - 8.0f * centre[k]);
                    // Rounding to whole steps here, in every pass, reproduces the 8-bit storage;
                    // carrying floats between passes would drift away from the shader's result.
                    out[k] = int(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
                }
                next.setPixel(x, y, qRgba(out[0], out[1], out[2], 255));
            }
        current = next;
    }
    return current;
}

// Works from the coarsest level to the finest: each level's result, enlarged to the next size, is
// the start from which that level's holes are diffused. The last round runs at the size of the
// image itself.
QImage cpuExtrapolate(const QImage& image, int iterations, float alpha, int blockSize)
{
    QList<QImage> pyramid{Levels::toRGBA8888(image)};
    // Halving stops once the shorter side is 1, so a 1x9 image has only its own level.
    while (std::min(pyramid.last().width(), pyramid.last().height()) >= 2)
        pyramid << Levels::halfLevel(pyramid.last());
    // The coarsest level has no coarser result to start from, so it starts from itself and the
    // first scaling below leaves its size alone.
    QImage current = pyramid.last();
    for (int I = pyramid.size() - 1; I >= 0; --I) {
        const QImage& level = pyramid[I];
        current = current.scaled(level.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Start and level have the same size by now and are cut with the same arguments, so block
        // n of one covers block n of the other. Colour travels one texel per pass, which is why
        // the margin equals the number of iterations.
        const QList<QImage> starts = Levels::cutIntoBlocks(current, blockSize, iterations);
        const QList<QImage> levels = Levels::cutIntoBlocks(level, blockSize, iterations);
        QList<QImage> results;
        for (int n = 0; n < levels.size(); ++n)
            results << cpuDiffuse(levels[n], starts[n], iterations, alpha);
        current = Levels::joinBlocks(results, level.size(), blockSize, iterations);
    }
    return current;
}

// Random colours; about a third of the texels fully opaque, the others with
// any alpha below 255.
QImage holeyImage(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    // Unpremultiplied, so texels of low alpha keep their full colour values.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool opaque = random() % 3 == 0;
            image.setPixel(x, y, qRgba(random() % 256, random() % 256, random() % 256, opaque ? 255 : random() % 255));
        }
    return image;
}

struct Difference
{
    int max = 0;
    // Per channel value, not per texel: a 37x23 image averages over 3404 values.
    double mean = 0;
};

// Walks the size of the first image and reads the second at the same places, so the sizes must
// match and must not be empty.
Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int channels[4] = {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                     std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))};
            for (int c : channels) {
                d.max = std::max(d.max, c);
                sum += c;
            }
        }
    d.mean = sum / (4.0 * a.width() * a.height());
    return d;
}

// Compares through pixel(), so the two images may differ in format. A failed ASSERT leaves only
// this helper; the calling test goes on.
void expectOpaqueKept(const QImage& input, const QImage& result)
{
    for (int y = 0; y < input.height(); ++y)
        for (int x = 0; x < input.width(); ++x) {
            ASSERT_EQ(qAlpha(result.pixel(x, y)), 255) << x << "," << y;
            if (qAlpha(input.pixel(x, y)) == 255) {
                ASSERT_EQ(result.pixel(x, y), input.pixel(x, y)) << x << "," << y;
            }
        }
}

using TextureExtrapolation = GLTest::Fixture;

} // namespace

TEST_F(TextureExtrapolation, MatchesTheCpuPassesWithinEightBitRounding)
{
    struct Case
    {
        QSize size;
        int blockSize;
    } cases[] = {
        {{37, 23}, 4096}, // one block, odd sizes through the pyramid
        {{1, 9}, 4096},   // a one-level pyramid
        {{40, 30}, 16},   // blocks with margins of `iterations` texels
    };
    for (const Case& c : cases) {
        const QImage input = holeyImage(c.size.width(), c.size.height(), 7);
        VGLTextureExtrapolator extrapolator(20, 0.15f);
        extrapolator.setBlockSize(c.blockSize);
        bool failed = false;
        const QImage gpu = extrapolator.extrapolate(input, &failed);
        ASSERT_FALSE(failed) << extrapolator.errorMessage().toStdString();
        // Checked before compare(), which relies on equal sizes.
        ASSERT_EQ(gpu.size(), input.size());
        EXPECT_EQ(gpu.format(), QImage::Format_RGBA8888);
        const QImage cpu = cpuExtrapolate(input, 20, 0.15f, c.blockSize);
        const Difference d = compare(gpu, cpu);
        EXPECT_LE(d.max, 2) << c.size.width() << "x" << c.size.height();
        EXPECT_LT(d.mean, 0.1) << c.size.width() << "x" << c.size.height();
        expectOpaqueKept(input, gpu);
    }
}

TEST_F(TextureExtrapolation, FillsHolesFromTheKnownColour)
{
    // One opaque texel in the corner: everything becomes that colour, and a
    // texel with alpha 128 counts as a hole.
    QImage input(16, 16, QImage::Format_ARGB32);
    // The holes are black, so if their own colour leaked into the fill, red and green would drop
    // below 200 and 100.
    input.fill(qRgba(0, 0, 0, 0));
    input.setPixel(0, 0, qRgba(200, 100, 40, 255));
    input.setPixel(8, 8, qRgba(0, 255, 0, 128));
    VGLTextureExtrapolator extrapolator(20, 0.15f);
    // No failure flag is taken: an input handed back unchanged would still hold alpha 0 and stop
    // at the alpha check below.
    const QImage result = extrapolator.extrapolate(input, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = result.pixel(x, y);
            ASSERT_EQ(qAlpha(p), 255);
            EXPECT_NEAR(qRed(p), 200, 3) << x << "," << y;
            EXPECT_NEAR(qGreen(p), 100, 3) << x << "," << y;
        }
}

TEST_F(TextureExtrapolation, OpaqueImageComesBackAsItsConversion)
{
    QImage input = holeyImage(13, 11, 3);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
            input.setPixel(x, y, input.pixel(x, y) | 0xff000000u);
    VGLTextureExtrapolator extrapolator(20, 0.15f);
    bool failed = false;
    const QImage result = extrapolator.extrapolate(input, &failed);
    EXPECT_FALSE(failed);
    // QImage equality includes the format, so the expected image is converted first.
    EXPECT_EQ(result, input.convertToFormat(QImage::Format_RGBA8888));
}

TEST_F(TextureExtrapolation, WhatCannotBeFilledComesBackUnchangedAndFailed)
{
    QImage translucent(8, 8, QImage::Format_ARGB32);
    // Alpha 254 is still a hole, so this image has no known colour to fill from.
    translucent.fill(qRgba(10, 20, 30, 254));
    // A level wider than the driver's largest texture fails on the GPU.
    GLint maxSize = 0;
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    QImage tooWide(maxSize + 1, 1, QImage::Format_ARGB32);
    tooWide.fill(qRgba(0, 0, 0, 0));
    // One opaque texel gives this image a known colour, so its failure can only come from the
    // width.
    tooWide.setPixel(0, 0, qRgba(1, 2, 3, 255));
    for (const QImage& input : {translucent, QImage(), tooWide}) {
        // A new extrapolator for each input, so an error message cannot be left over from the one
        // before.
        VGLTextureExtrapolator extrapolator(20, 0.15f);
        bool failed = false;
        const QImage result = extrapolator.extrapolate(input, &failed);
        EXPECT_TRUE(failed) << input.width();
        // The input comes back in its own format, without the conversion to RGBA8888 that a
        // successful run makes.
        EXPECT_EQ(result, input) << input.width();
        EXPECT_FALSE(extrapolator.errorMessage().isEmpty()) << input.width();
    }
}
