#pragma once
// Opacity tests of texture images, used wherever a texture is written: an image
// without a single fully opaque pixel is refused as a texture.

#include <QImage>

// The number of pixels whose alpha is not 255.
qint64 countNonOpaquePixels(const QImage& image);

// True when no pixel is fully opaque; an empty image counts as fully transparent,
// an image without an alpha channel never does.
bool isFullyTransparent(const QImage& image);
