#include "gl/VGLFontGlyphs.h"

namespace Velm {

QVector<QChar> printableAsciiCharacters()
{
    QVector<QChar> characters;
    for (int code = 32; code <= 127; ++code)
        characters.append(QChar(code));
    return characters;
}

VGLFontGlyphs::VGLFontGlyphs(const QFont& font, const QVector<QChar>& characters, int margin)
    : m_metrics(new QFontMetrics(font)), m_characters(characters), m_font(font), m_margin(margin)
{
    // Inked parts margin pixels apart: each pen position is shifted by the
    // glyph's bearings so that ink starts right after the previous margin.
    int x = 0;
    for (QChar ch : m_characters) {
        x += margin - m_metrics->leftBearing(ch);
        m_xPositions.append(x);
        x += m_metrics->horizontalAdvance(ch) - m_metrics->rightBearing(ch);
    }
    m_imageSize = QSize(margin + x, 2 * margin + m_metrics->height());
    m_baseline = margin + m_metrics->ascent() + 1;
}

VGLFontGlyphs::~VGLFontGlyphs() = default;

} // namespace Velm
