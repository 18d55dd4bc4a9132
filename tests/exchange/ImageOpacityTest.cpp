/*
 * Checks the count of non-opaque pixels and the test for full transparency on small images. A
 * pixel is non-opaque if its alpha is below 255, and an image without any opaque pixel is fully
 * transparent, even at alpha 254.
 */
#include "exchange/ImageOpacity.h"

#include <gtest/gtest.h>

namespace {

QImage filled(QImage::Format format, QColor colour)
{
    QImage image(3, 2, format);
    image.fill(colour);
    return image;
}

TEST(ImageOpacity, OnlyAnImageWithoutOpaquePixelIsFullyTransparent)
{
    QImage onePixelOpaque = filled(QImage::Format_ARGB32, QColor(10, 20, 30, 0));
    // This is the last of the 3 * 2 pixels, so a scan that stops early would miss it; 5 stay
    // non-opaque.
    onePixelOpaque.setPixelColor(2, 1, QColor(10, 20, 30, 255));
    struct Case
    {
        const char* name;
        QImage image;
        qint64 nonOpaque;
        bool transparent;
    };
    // The empty image has a count of 0 like an opaque one, yet is transparent.
    const Case cases[] = {
        {"empty", QImage(), 0, true},
        {"no alpha channel", filled(QImage::Format_RGB32, Qt::black), 0, false},
        {"alpha 254 everywhere", filled(QImage::Format_ARGB32, QColor(1, 2, 3, 254)), 6, true},
        {"one opaque pixel", onePixelOpaque, 5, false},
        {"premultiplied, clear", filled(QImage::Format_ARGB32_Premultiplied, Qt::transparent), 6, true},
        {"opaque", filled(QImage::Format_ARGB32, Qt::red), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countNonOpaquePixels(c.image), c.nonOpaque) << c.name;
        EXPECT_EQ(isFullyTransparent(c.image), c.transparent) << c.name;
    }
}

} // namespace
