/*
 * Paints a row of glyphs into an image, uploads it as a texture and answers where each character
 * lies in it. Both constructors build the table first, paint at the layout's pen positions and
 * upload last; the lookups then need only the table and the stored size.
 */
#include "gl/VGLGlyphAtlas.h"

#include "gl/VGLFontGlyphs.h"
#include "gl/VGLTexture.h"

#include <QPainter>
#include <QPainterPath>

namespace Velm {

VGLGlyphAtlas::VGLGlyphAtlas(const VGLFontGlyphs& glyphs, int outlineWidth, const QColor& textColor,
                             const QColor& outlineColor)
    : m_margin(outlineWidth + 2)
{
    buildTable(glyphs);
    m_image = QImage(glyphs.imageSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; 0 makes them transparent.
    m_image.fill(0);
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(glyphs.font());
    // The stroke is centred on the contour: a width of 4 reaches 2 pixels outwards, within the
    // margin of 6.
    const QPen outline(outlineColor, outlineWidth);
    for (int i = 0; i < glyphs.characters().size(); ++i) {
        QPainterPath path;
        path.addText(glyphs.xPositions()[i], glyphs.baseline(), glyphs.font(), QString(glyphs.characters()[i]));
        // The fill covers the inner half of the stroke.
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(textColor);
        painter.drawPath(path);
    }
    painter.end();
    upload();
}

VGLGlyphAtlas::VGLGlyphAtlas(const VGLFontGlyphs& glyphs, const QColor& textColor) : m_margin(5)
{
    buildTable(glyphs);
    m_image = QImage(glyphs.imageSize(), QImage::Format_ARGB32);
    m_image.fill(0);
    QPainter painter(&m_image);
    painter.setFont(glyphs.font());
    painter.setPen(textColor);
    for (int i = 0; i < glyphs.characters().size(); ++i)
        painter.drawText(glyphs.xPositions()[i], glyphs.baseline(), QString(glyphs.characters()[i]));
    painter.end();
    upload();
}

VGLGlyphAtlas::~VGLGlyphAtlas()
{
    delete m_texture;
}

// Needs m_margin set. Rectangles grow by it on all sides, so the layout should leave at least that
// much between glyphs, or neighbouring ink gets in. A character listed twice keeps its last place.
void VGLGlyphAtlas::buildTable(const VGLFontGlyphs& glyphs)
{
    const int m = m_margin;
    for (int i = 0; i < glyphs.characters().size(); ++i) {
        const QChar ch = glyphs.characters()[i];
        VGLGlyph glyph;
        glyph.glyphRect = glyphs.metrics().boundingRect(ch).adjusted(-m, -m, m, m);
        glyph.atlasRect = glyph.glyphRect.translated(glyphs.xPositions()[i], glyphs.baseline());
        glyph.advance = glyphs.metrics().horizontalAdvance(ch);
        m_glyphs.insert(ch, glyph);
    }
}

void VGLGlyphAtlas::upload()
{
    m_size = m_image.size();
    m_texture = new VGLTexture(m_image, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

QRectF VGLGlyphAtlas::uvRect(QChar ch) const
{
    auto it = m_glyphs.constFind(ch);
    if (it == m_glyphs.constEnd() || m_size.isEmpty())
        return QRectF(0, 1, 0, 0);
    const QRect r = it->atlasRect;
    const float w = float(m_size.width());
    const float h = float(m_size.height());
    // QRect::right() is left + width - 1, hence the + 1. In a 200 x 50 atlas, left 10, right 29,
    // top 5 and bottom 34 give (0.05, 0.9, 0.1, 0.6).
    return QRectF(r.left() / w, (h - r.top()) / h, (r.right() - r.left() + 1) / w, (r.bottom() - r.top() + 1) / h);
}

int VGLGlyphAtlas::advance(QChar ch) const
{
    auto it = m_glyphs.constFind(ch);
    return it == m_glyphs.constEnd() ? 0 : it->advance;
}

QRect VGLGlyphAtlas::quadRect(QChar ch) const
{
    auto it = m_glyphs.constFind(ch);
    if (it == m_glyphs.constEnd())
        return QRect(0, 0, 0, 0);
    const QRect g = it->glyphRect;
    // Flips the top but keeps the height: top -12 and bottom 3 become 12 and 27, 16 rows both
    // times.
    return QRect(QPoint(g.left(), -g.top()), QPoint(g.right(), g.bottom() - 2 * g.top()));
}

} // namespace Velm
