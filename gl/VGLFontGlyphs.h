#pragma once
// Layout of a character set of one font in a single row: where each glyph's
// pen position lies in the glyph image, the baseline and the image size, with
// margin pixels between neighbouring glyphs and around the row. The glyph
// atlas paints and uploads what this lays out.
//
// Ownership: owns its font metrics. Threads: GUI thread (font metrics need
// the GUI application). Failure: none; characters the font lacks measure as
// the font's replacement glyph.
#include <QChar>
#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QVector>

#include <memory>

namespace Velm {

// The 96 characters of codes 32 to 127, ascending.
QVector<QChar> printableAsciiCharacters();

class VGLFontGlyphs
{
public:
    VGLFontGlyphs(const QFont& font, const QVector<QChar>& characters, int margin);
    ~VGLFontGlyphs();

    const QFontMetrics& metrics() const { return *m_metrics; }
    const QVector<QChar>& characters() const { return m_characters; }
    const QVector<int>& xPositions() const { return m_xPositions; }
    int baseline() const { return m_baseline; }
    const QFont& font() const { return m_font; }
    QSize imageSize() const { return m_imageSize; }
    int margin() const { return m_margin; }
    // Index in characters(), or -1.
    int indexOf(QChar ch) const { return m_characters.indexOf(ch); }

private:
    std::unique_ptr<QFontMetrics> m_metrics;
    QVector<QChar> m_characters;
    QVector<int> m_xPositions;
    int m_baseline = 0;
    QFont m_font;
    QSize m_imageSize = QSize(-1, -1);
    int m_margin = 0;
};

} // namespace Velm
