// The CPU side of the extrapolation: pyramid levels and block cutting, against
// values worked out by hand.
#include "modules/texture/ExtrapolationLevels.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <random>

using namespace Velm::ExtrapolationLevels;

namespace {

QImage randomImage(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(random() % 256, random() % 256, random() % 256, random() % 2 ? 255 : 0));
    return image;
}

} // namespace

TEST(ExtrapolationLevels, CoarsePixelAveragesTheOpaqueOnesBeneathIt)
{
    QImage image(5, 5, QImage::Format_RGBA8888);
    image.fill(qRgba(0, 0, 0, 0));
    image.setPixel(1, 1, qRgba(10, 20, 30, 255));
    image.setPixel(2, 1, qRgba(21, 40, 60, 255));
    image.setPixel(1, 2, qRgba(200, 200, 200, 254)); // not fully opaque: left out
    image.setPixel(2, 2, qRgba(30, 60, 90, 255));
    image.setPixel(0, 0, qRgba(255, 255, 255, 255)); // outside the four
    const QImage level = halfLevel(image);
    ASSERT_EQ(level.size(), QSize(3, 3));
    // (10 + 21 + 30) / 3 = 20 by integer division.
    EXPECT_EQ(level.pixel(1, 1), qRgba(20, 40, 60, 255));
    // Pixel (2, 2) reads (4, 4) and its clamped neighbours: all transparent.
    EXPECT_EQ(level.pixel(2, 2), qRgba(0, 0, 0, 0));

    QList<QSize> sizes{image.size()};
    QImage current = image;
    while (std::min(current.width(), current.height()) >= 2) {
        current = halfLevel(current);
        sizes << current.size();
    }
    EXPECT_EQ(sizes, (QList<QSize>{{5, 5}, {3, 3}, {2, 2}, {1, 1}}));
}

TEST(ExtrapolationLevels, ConversionKeepsStraightColours)
{
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(1, 2, 3, 4));
    argb.setPixel(1, 0, qRgba(250, 128, 7, 255));
    QImage indexed = argb.convertToFormat(QImage::Format_Indexed8);
    for (const QImage& in : {argb, indexed}) {
        const QImage out = toRGBA8888(in);
        EXPECT_EQ(out.format(), QImage::Format_RGBA8888);
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(out.pixel(x, 0), in.pixel(x, 0));
        // Bytes R, G, B, A in memory.
        EXPECT_EQ(out.constBits()[4], qRed(in.pixel(1, 0)));
        EXPECT_EQ(out.constBits()[7], qAlpha(in.pixel(1, 0)));
    }
}

TEST(ExtrapolationLevels, BlocksOfALargeImageCarryMarginsAndStitchBack)
{
    // 4097 x 4096 with blocks of 4096 and margin 20: two blocks, the whole
    // width, then columns 4076 to 4096 of which only 4096 goes back.
    const QList<Block> layout = blockLayout(QSize(4097, 4096), 4096, 20);
    ASSERT_EQ(layout.size(), 2);
    EXPECT_EQ(layout[0].outer, QRect(0, 0, 4097, 4096));
    EXPECT_EQ(layout[0].inner, QRect(0, 0, 4096, 4096));
    EXPECT_EQ(layout[1].outer, QRect(4076, 0, 21, 4096));
    EXPECT_EQ(layout[1].inner, QRect(4096, 0, 1, 4096));
    EXPECT_EQ(blockLayout(QSize(4096, 4096), 4096, 20).size(), 1);

    // Column by column, margins clipped at the image's border.
    const QList<Block> small = blockLayout(QSize(10, 7), 4, 2);
    ASSERT_EQ(small.size(), 6);
    EXPECT_EQ(small[1].inner, QRect(0, 4, 4, 3));
    EXPECT_EQ(small[1].outer, QRect(0, 2, 6, 5));
    EXPECT_EQ(small[2].outer, QRect(2, 0, 8, 6));

    const QImage image = randomImage(10, 7, 1);
    const QList<QImage> blocks = cutIntoBlocks(image, 4, 2);
    ASSERT_EQ(blocks.size(), 6);
    EXPECT_EQ(blocks[2], image.copy(2, 0, 8, 6));
    EXPECT_EQ(joinBlocks(blocks, image.size(), 4, 2), image);
    // A block's margin never reaches the joined image.
    QList<QImage> marked = blocks;
    marked[0].fill(qRgba(9, 9, 9, 255));
    marked[0].setPixel(0, 0, image.pixel(0, 0));
    const QImage joined = joinBlocks(marked, image.size(), 4, 2);
    EXPECT_EQ(joined.copy(4, 0, 6, 7), image.copy(4, 0, 6, 7));
}
