#pragma once
// Glyph atlas of the labels: the characters of a VGLFontGlyphs layout painted
// into one image (filled in the text colour, optionally outlined), uploaded as
// a texture, with per character its rectangle in the image, its rectangle
// around the pen position and its pen advance.
//
// Ownership: owns its texture; made once per page and shared by that page's
// labels, which must not outlive it. Threads: GUI thread; construction and
// destruction need a context of the shared family current. Failure: absent
// characters answer empty rectangles and a zero advance.
#include <QChar>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace Velm {

class VGLFontGlyphs;
class VGLTexture;

struct VGLGlyph
{
    QRect atlasRect; // in the atlas image, y down
    QRect glyphRect; // relative to the pen position on the baseline, y down
    int advance = 0;
};

class VGLGlyphAtlas
{
public:
    // Outlined glyphs: margin = outline width + 2.
    VGLGlyphAtlas(const VGLFontGlyphs& glyphs, int outlineWidth, const QColor& textColor, const QColor& outlineColor);
    // Plain glyphs with a margin of 5.
    VGLGlyphAtlas(const VGLFontGlyphs& glyphs, const QColor& textColor);
    ~VGLGlyphAtlas();

    VGLTexture* texture() const { return m_texture; }
    QSize size() const { return m_size; }
    int margin() const { return m_margin; }
    // The painted image, as uploaded (first row at the top).
    const QImage& image() const { return m_image; }
    bool contains(QChar ch) const { return m_glyphs.contains(ch); }

    // Texture rectangle of the glyph with y upwards: x, y = left and top edge,
    // height extending downwards. (0, 1, 0, 0) for an absent character.
    QRectF uvRect(QChar ch) const;
    int advance(QChar ch) const;
    // Quad of the glyph around the pen position, y up: top = height above the
    // baseline. Null for an absent character.
    QRect quadRect(QChar ch) const;

private:
    VGLGlyphAtlas(const VGLGlyphAtlas&) = delete;
    VGLGlyphAtlas& operator=(const VGLGlyphAtlas&) = delete;

    void buildTable(const VGLFontGlyphs& glyphs);
    void upload();

    VGLTexture* m_texture = nullptr;
    QSize m_size = QSize(-1, -1);
    QHash<QChar, VGLGlyph> m_glyphs;
    int m_margin = 0;
    QImage m_image;
};

} // namespace Velm
