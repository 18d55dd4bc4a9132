#pragma once
// The CPU side of the texture extrapolation: the image pyramid whose coarse
// levels hold the mean of the fully opaque pixels beneath them, and the cutting
// of large levels into overlapping blocks and their stitching back. Every image
// here is QImage::Format_RGBA8888 (bytes R, G, B, A); "known" means alpha 255.
//
// Free functions over images, re-entrant; no failure beyond the null image
// QImage gives when memory runs out.

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

namespace Velm {
namespace ExtrapolationLevels {

// A new RGBA8888 image with the same ARGB values, pixel for pixel.
QImage toRGBA8888(const QImage& image);

// The pixel with both coordinates clamped into the image.
QRgb clampedPixel(const QImage& image, int x, int y);

// The mean colour of the fully opaque ones among the four pixels at
// (width fx, height fy) and its right, lower and lower-right neighbours
// (integer division per channel), opaque; (0, 0, 0, 0) when none is opaque.
QRgb averageOpaque(const QImage& image, float fx, float fy);

// A level of the given size whose pixel (i, j) is averageOpaque at
// (i / width, j / height).
QImage fillLevel(const QImage& image, const QSize& size);

// The next coarser level: half the size, rounded up.
QImage halfLevel(const QImage& image);

// Block rectangles of an image: one block of the whole image when it holds no
// more than blockSize^2 pixels; otherwise column by column, blocks of
// blockSize^2 widened by margin pixels on each side where the image allows.
// inner is the part a block contributes back.
struct Block
{
    QRect outer;
    QRect inner;
};
QList<Block> blockLayout(const QSize& size, int blockSize, int margin);

QImage copyBlock(const QImage& image, const QRect& rect);
QList<QImage> cutIntoBlocks(const QImage& image, int blockSize, int margin);

// Copies the inner part of a block (which covers outer) into image.
void pasteBlock(QImage& image, const QImage& block, const Block& layout);
QImage joinBlocks(const QList<QImage>& blocks, const QSize& size, int blockSize, int margin);

} // namespace ExtrapolationLevels
} // namespace Velm
