/*
 * Counts pixels by alpha and calls an image fully transparent when that count equals its width
 * times height.
 */
#include "exchange/ImageOpacity.h"

qint64 countNonOpaquePixels(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                ++count;
        }
    }
    return count;
}

bool isFullyTransparent(const QImage& image)
{
    // Widened before multiplying, since 50000 x 50000 exceeds an int. A null image compares 0 with
    // 0 and so answers true.
    return countNonOpaquePixels(image) == static_cast<qint64>(image.width()) * image.height();
}
