/*
 * Averages the opaque pixels of an image into coarser levels, and splits large images into
 * overlapping rectangles that can be joined again. halfLevel reaches the pixels through fillLevel,
 * averageOpaque and clampedPixel. The cut itself is not recorded anywhere: cutIntoBlocks and
 * joinBlocks each recompute it with blockLayout, so a caller must give both the same size,
 * blockSize and margin and keep the blocks in their order.
 */
#include "modules/texture/ExtrapolationLevels.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace Velm {
namespace ExtrapolationLevels {

QImage toRGBA8888(const QImage& image)
{
    // Straight colours convert without change; the others go pixel by pixel.
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32)
        return image.convertToFormat(QImage::Format_RGBA8888);
    QImage result(image.size(), QImage::Format_RGBA8888);
    if (result.isNull())
        return result;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            result.setPixel(x, y, image.pixel(x, y));
    return result;
}

QRgb clampedPixel(const QImage& image, int x, int y)
{
    x = std::min(std::max(x, 0), image.width() - 1);
    y = std::min(std::max(y, 0), image.height() - 1);
    return image.pixel(x, y);
}

QRgb averageOpaque(const QImage& image, float fx, float fy)
{
    // Truncation picks the upper left pixel of a 2 x 2 group. Halving a width of 5 gives 3
    // columns: fx = 0, 1/3 and 2/3 land on x = 0, 1 and 3, so the groups are 0-1, 1-2 and 3-4, and
    // column 1 counts in two of them.
    const int x = int(float(image.width()) * fx);
    const int y = int(float(image.height()) * fy);
    // Past the right and lower edges the clamp repeats the last pixel: in a 1 x 1 image the same
    // pixel counts four times and the mean is its own colour.
    const QRgb corners[4] = {clampedPixel(image, x, y), clampedPixel(image, x + 1, y), clampedPixel(image, x, y + 1),
                             clampedPixel(image, x + 1, y + 1)};
    int red = 0, green = 0, blue = 0, count = 0;
    for (QRgb c : corners) {
        // Alpha 254 is as unknown as alpha 0, so a filled level holds no alpha other than 0 and
        // 255.
        if (qAlpha(c) != 255)
            continue;
        red += qRed(c);
        green += qGreen(c);
        blue += qBlue(c);
        ++count;
    }
    if (count == 0)
        return qRgba(0, 0, 0, 0);
    return qRgba(red / count, green / count, blue / count, 255);
}

QImage fillLevel(const QImage& image, const QSize& size)
{
    QImage level(size, QImage::Format_RGBA8888);
    if (level.isNull())
        return level;
    for (int j = 0; j < size.height(); ++j)
        for (int i = 0; i < size.width(); ++i)
            level.setPixel(i, j, averageOpaque(image, float(i) / float(size.width()), float(j) / float(size.height())));
    return level;
}

QImage halfLevel(const QImage& image)
{
    return fillLevel(image, QSize((image.width() + 1) / 2, (image.height() + 1) / 2));
}

QList<Block> blockLayout(const QSize& size, int blockSize, int margin)
{
    QList<Block> blocks;
    // Computed in 64 bits because the product of two large sides can overflow int. Past the test
    // below at least one side is longer than blockSize, so the loops give two or more blocks, and
    // a layout of size 1 means the whole image. A blockSize of 0 or less has to end here, since
    // the loops would not advance.
    const qint64 pixels = qint64(size.width()) * size.height();
    if (qint64(blockSize) * blockSize >= pixels || blockSize <= 0) {
        blocks.append({QRect(QPoint(0, 0), size), QRect(QPoint(0, 0), size)});
        return blocks;
    }
    const int width = size.width();
    const int height = size.height();
    for (int x0 = 0; x0 < width; x0 += blockSize)
        for (int y0 = 0; y0 < height; y0 += blockSize) {
            // With width 100, blockSize 40 and margin 8 the columns start at 0, 40 and 80. The
            // middle one has inner x 40 to 79 and outer x 32 to 87, the last one inner 80 to 99
            // and outer 72 to 99. The inner parts tile the image without gap or overlap.
            const QPoint outerFirst(std::max(0, x0 - margin), std::max(0, y0 - margin));
            const QPoint outerEnd(std::min(width, x0 + blockSize + margin), std::min(height, y0 + blockSize + margin));
            const QPoint innerEnd(std::min(x0 + blockSize, width), std::min(y0 + blockSize, height));
            Block block;
            block.outer = QRect(outerFirst, QSize(outerEnd.x() - outerFirst.x(), outerEnd.y() - outerFirst.y()));
            block.inner = QRect(QPoint(x0, y0), QSize(innerEnd.x() - x0, innerEnd.y() - y0));
            blocks.append(block);
        }
    return blocks;
}

QImage copyBlock(const QImage& image, const QRect& rect)
{
    return image.copy(rect).convertToFormat(QImage::Format_RGBA8888);
}

QList<QImage> cutIntoBlocks(const QImage& image, int blockSize, int margin)
{
    QList<QImage> blocks;
    const QList<Block> layout = blockLayout(image.size(), blockSize, margin);
    if (layout.size() == 1) {
        blocks.append(image);
        return blocks;
    }
    for (const Block& block : layout)
        blocks.append(copyBlock(image, block.outer));
    return blocks;
}

void pasteBlock(QImage& image, const QImage& block, const Block& layout)
{
    // Where inner starts within the block: the margin, or less where the image edge cut it, down
    // to 0 for the first column or row. Rows are then copied as raw bytes, 4 per pixel, so both
    // images must share one 4-byte format.
    const int dx = layout.inner.x() - layout.outer.x();
    const int dy = layout.inner.y() - layout.outer.y();
    const int rowBytes = layout.inner.width() * 4;
    for (int y = 0; y < layout.inner.height(); ++y) {
        const uchar* from = block.constScanLine(dy + y) + 4 * dx;
        uchar* to = image.scanLine(layout.inner.y() + y) + 4 * layout.inner.x();
        std::copy(from, from + rowBytes, to);
    }
}

QImage joinBlocks(const QList<QImage>& blocks, const QSize& size, int blockSize, int margin)
{
    if (blocks.size() == 1)
        return blocks.first();
    const QList<Block> layout = blockLayout(size, blockSize, margin);
    QImage image(size, QImage::Format_RGBA8888);
    // A count that differs from the layout means the blocks stem from another cut; the caller sees
    // the same null image as when memory runs out.
    if (image.isNull() || layout.size() != blocks.size())
        return QImage();
    for (int n = 0; n < blocks.size(); ++n)
        pasteBlock(image, blocks[n], layout[n]);
    return image;
}

} // namespace ExtrapolationLevels
} // namespace Velm
