// Labels: texts of glyph quads cut from an outlined atlas, at a fixed pixel
// size beside their anchors, hidden with their anchor when occlusion is on.
#include "OverlayTestSupport.h"

#include "gl/VGLFontGlyphs.h"
#include "gl/VGLGlyphAtlas.h"
#include "gl/VGLLabels.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using namespace OverlayTest;

const QSize kLabelsSize(128, 64);
const QColor kBackground(0, 0, 255, 255);
// Shifts the text from its anchor, so an anchor at column 20 is compared with a reference text
// whose pen starts at column 25.
const QPoint kOffset(5, 0);
// Goes to the atlas and to the reference painter's pen alike; the two must agree or the
// comparisons fail along the glyph edges.
const int kOutline = 2;

// The atlas, the reference text and the metrics checks all take their font from here, so they
// measure and paint the same glyphs.
QFont labelFont()
{
    QFont font(QStringLiteral("Arial"), 10);
    font.setWeight(75);
    return font;
}

// The pages' atlas.
struct Atlas
{
    // Must stay declared before the atlas, which is built from it: members are initialised in the
    // order of their declaration.
    Velm::VGLFontGlyphs glyphs{labelFont(), Velm::printableAsciiCharacters(), 10};
    Velm::VGLGlyphAtlas atlas{glyphs, kOutline, Qt::white, Qt::black};
};

// A text painted over the background the way glyphs are outlined and
// filled, the pen starting at (x, baseline) and moving by the font's advances.
QImage referenceText(const QString& text, int x, int baseline)
{
    QImage image(kLabelsSize, QImage::Format_ARGB32);
    // Starts fully transparent, so the antialiased edges keep their alpha until the finished text
    // is laid over the background below.
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    int pen = x;
    for (QChar ch : text) {
        QPainterPath path;
        path.addText(pen, baseline, font, QString(ch));
        // The pen is centred on the glyph's path, so of its 2 pixels one lies outside the shape.
        // The fill comes second and covers the inner one; in the other order the outline would eat
        // into the white.
        painter.setPen(QPen(Qt::black, kOutline));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(path);
        // Whole-pixel advances, one character at a time and without kerning, which is also how the
        // atlas reports them.
        pen += metrics.horizontalAdvance(ch);
    }
    painter.end();
    QImage composed(kLabelsSize, QImage::Format_ARGB32);
    composed.fill(kBackground);
    // The temporary painter is gone at the end of this statement, so the image is complete when it
    // is returned.
    QPainter(&composed).drawImage(0, 0, image);
    return composed;
}

struct Mismatch
{
    int differing = 0; // pixels whose colours differ by more than blending rounding
    int covered = 0;   // pixels the reference text changed
};

// Only the reference decides what counts as covered, so callers can set the differing pixels
// against a size that does not depend on the frame. Text in the frame where the reference has none
// still counts as differing.
Mismatch compare(const QImage& frame, const QImage& reference, const QRect& area)
{
    Mismatch m;
    // QRect's bottom and right are the last row and column inside it, hence the inclusive bounds.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor r = reference.pixelColor(x, y);
            const QColor f = frame.pixelColor(x, y);
            m.covered += r != kBackground;
            // One channel is enough to make a pixel differ: a distance of 24 still passes, 25 does
            // not.
            m.differing +=
                qAbs(r.red() - f.red()) > 24 || qAbs(r.green() - f.green()) > 24 || qAbs(r.blue() - f.blue()) > 24;
        }
    return m;
}

class VGLLabelsTest : public GLTest::Fixture
{
protected:
    // Draws the labels over the background (and a plane over the left half
    // when asked) and returns the frame.
    QImage render(Velm::VGLLabels& labels, bool plane = false)
    {
        GLTest::Target target(kLabelsSize, kBackground);
        // The plane has to be in the depth buffer before the labels are drawn, as their anchors
        // are tested against it.
        if (plane)
            OverlayTest::drawCoverQuad(-1, -1, 0, 1, -0.9f, kPlane);
        labels.draw(target.orthoContext());
        EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
        return OverlayTest::grab(target);
    }
};

TEST_F(VGLLabelsTest, NumberTextMatchesTheDigitsPaintedAtTheAnchor)
{
    // The labels are given the atlas by address, so it is declared first and destroyed after them.
    Atlas atlas;
    // Anchor on the corner of pixel (20, 40): baseline on row 40.
    Velm::VGLLabels labels(
        &atlas.atlas, {Velm::VGLLabel(OverlayTest::anchorAt(kLabelsSize, 20, 40, 0, false), QStringLiteral("12"), Qt::white)},
        false);
    labels.setOffset(kOffset);
    const QImage frame = render(labels);
    OverlayTest::saveScreenshot(frame, QStringLiteral("VGLLabels-12"));
    const QRect area(0, 0, kLabelsSize.width(), kLabelsSize.height());
    const Mismatch same = compare(frame, referenceText(QStringLiteral("12"), 25, 40), area);
    // Guards the next check: with hardly any text in the reference, a frame without text could
    // pass too.
    ASSERT_GT(same.covered, 50);
    // At most one pixel in fifty may differ, rounded down: with 310 covered pixels, 6 may.
    EXPECT_LE(same.differing, same.covered / 50) << same.differing << " of " << same.covered;
    // Other digits, or the same ones a pixel away, do not match.
    const Mismatch other = compare(frame, referenceText(QStringLiteral("17"), 25, 40), area);
    EXPECT_GT(other.differing, other.covered / 5);
    // The reference pen starts at column 28 instead of 25. This shows that the comparison notices
    // a text that is merely displaced.
    const Mismatch shifted = compare(frame, referenceText(QStringLiteral("12"), 28, 40), area);
    EXPECT_GT(shifted.differing, shifted.covered / 5);
}

TEST_F(VGLLabelsTest, LabelColourTintsTheGlyphWhileTheOutlineStaysBlack)
{
    Atlas atlas;
    Velm::VGLLabels labels(
        &atlas.atlas,
        {Velm::VGLLabel(OverlayTest::anchorAt(kLabelsSize, 20, 40, 0, false), QStringLiteral("8"), QColor(255, 0, 0))},
        false);
    const QImage frame = render(labels);
    int red = 0, dark = 0, light = 0;
    for (int y = 0; y < kLabelsSize.height(); ++y)
        for (int x = 0; x < kLabelsSize.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            red += c == QColor(255, 0, 0);
            dark += c.red() < 60 && c.green() < 60 && c.blue() < 60;
            // The background, a red fill and a black outline all have no green, so a pixel with
            // this much of it can only come from a fill left white.
            light += c.green() > 100;
        }
    EXPECT_GT(red, 5);
    EXPECT_GT(dark, 5);
    EXPECT_EQ(light, 0);
}

TEST_F(VGLLabelsTest, CharactersOutsideTheAtlasAndEmptyTextsDrawNothing)
{
    Atlas atlas;
    const QVector3D anchor = OverlayTest::anchorAt(kLabelsSize, 20, 40, 0, false);
    // Both labels share one anchor, so anything drawn for the empty text would spoil the match of
    // the other. The second text must look like "12": its two characters outside the atlas draw
    // nothing and take no room, so the 2 follows the 1 directly.
    Velm::VGLLabels labels(&atlas.atlas,
                           {Velm::VGLLabel(anchor, QString(), Qt::white),
                            Velm::VGLLabel(anchor, QStringLiteral("1\u00e92\u4e2d"), Qt::white)},
                           false);
    labels.setOffset(kOffset);
    const QImage frame = render(labels);
    const Mismatch m = compare(frame, referenceText(QStringLiteral("12"), 25, 40), QRect(QPoint(0, 0), kLabelsSize));
    EXPECT_LE(m.differing, m.covered / 50);
}

class VGLLabelsOcclusionTest : public VGLLabelsTest, public ::testing::WithParamInterface<bool>
{};

// The labels have two, one and two characters. Leaving out the first must not shift the glyphs of
// the others, which their comparisons with "5" and "36" would show.
TEST_P(VGLLabelsOcclusionTest, CoveredLabelIsSkippedAndItsNeighboursKeepTheirText)
{
    const bool occlusion = GetParam();
    Atlas atlas;
    // The first label's anchor lies under the plane over the left half; the
    // others, to its right, stay visible.
    Velm::VGLLabels labels(
        &atlas.atlas,
        {Velm::VGLLabel(OverlayTest::anchorAt(kLabelsSize, 10, 20, 0, false), QStringLiteral("40"), Qt::white),
         Velm::VGLLabel(OverlayTest::anchorAt(kLabelsSize, 70, 20, 0, false), QStringLiteral("5"), Qt::white),
         Velm::VGLLabel(OverlayTest::anchorAt(kLabelsSize, 70, 50, 0, false), QStringLiteral("36"), Qt::white)},
        occlusion);
    labels.setOffset(kOffset);
    const QImage frame = render(labels, true);
    OverlayTest::saveScreenshot(frame, occlusion ? QStringLiteral("VGLLabels-occlusion-on")
                                                 : QStringLiteral("VGLLabels-occlusion-off"));
    // Read after the frame is drawn, since the answer depends on what covers the anchor in it.
    EXPECT_EQ(labels.isLabelHidden(0), occlusion);
    EXPECT_FALSE(labels.isLabelHidden(1));
    // The upper part of the plane. It is plane-coloured throughout unless the first label, whose
    // text starts at column 15, is drawn over it.
    const QRect left(0, 0, 64, 32);
    int textPixels = 0;
    for (int y = left.top(); y <= left.bottom(); ++y)
        for (int x = left.left(); x <= left.right(); ++x)
            textPixels += frame.pixelColor(x, y) != kPlane;
    if (occlusion)
        EXPECT_EQ(textPixels, 0);
    else
        EXPECT_GT(textPixels, 20);
    // The area starts at column 64, just right of the plane, because the reference has only the
    // plain background. Rows 0 to 34 hold this label; the next comparison takes rows 36 to 63.
    const Mismatch five = compare(frame, referenceText(QStringLiteral("5"), 75, 20), QRect(64, 0, 64, 35));
    EXPECT_LE(five.differing, five.covered / 50);
    const Mismatch thirtySix = compare(frame, referenceText(QStringLiteral("36"), 75, 50), QRect(64, 36, 64, 28));
    EXPECT_LE(thirtySix.differing, thirtySix.covered / 50);
}

// Runs the test with occlusion off and on.
INSTANTIATE_TEST_SUITE_P(Modes, VGLLabelsOcclusionTest, ::testing::Bool());

TEST_F(VGLLabelsTest, InPlaceMovesAndColoursReachTheRightLabel)
{
    Atlas atlas;
    Velm::VGLLabels labels(
        &atlas.atlas,
        {Velm::VGLLabel(OverlayTest::anchorAt(kLabelsSize, 10, 20, 0, false), QStringLiteral("12"), Qt::white),
         Velm::VGLLabel(OverlayTest::anchorAt(kLabelsSize, 10, 50, 0, false), QStringLiteral("3"), Qt::white)},
        false);
    labels.setOffset(kOffset);
    // Moves the second label from column 10 to column 70 without setting the list again. The
    // comparison spans the full width of the lower half, so a copy left at the old place would
    // count as differing.
    labels.setLabelPosition(1, OverlayTest::anchorAt(kLabelsSize, 70, 50, 0, false));
    labels.setLabelColor(0, QColor(255, 0, 0));
    const QImage frame = render(labels);
    EXPECT_EQ(labels.labels()[1].position, OverlayTest::anchorAt(kLabelsSize, 70, 50, 0, false));
    const Mismatch three = compare(frame, referenceText(QStringLiteral("3"), 75, 50), QRect(0, 32, 128, 32));
    EXPECT_LE(three.differing, three.covered / 50);
    int red = 0, white = 0;
    // Rows 0 to 31 hold only the first label. No white may remain there, so both of its digits
    // must have taken the new colour.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < kLabelsSize.width(); ++x) {
            red += frame.pixelColor(x, y) == QColor(255, 0, 0);
            white += frame.pixelColor(x, y) == QColor(255, 255, 255);
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(white, 0);
}

TEST_F(VGLLabelsTest, ClearAndNewLabelsReplaceWhatIsDrawn)
{
    Atlas atlas;
    // Starts without labels and with occlusion on, so the first draw has no anchor to test.
    Velm::VGLLabels labels(&atlas.atlas, {}, true);
    EXPECT_TRUE(render(labels).pixelColor(30, 35) == kBackground);
    // Numbering starts at 0, so the single label reads "0". Nothing is drawn in front of it and
    // occlusion leaves it visible.
    labels.setLabels(Velm::numberedLabels({OverlayTest::anchorAt(kLabelsSize, 20, 40, 0, false)}));
    labels.setOffset(kOffset);
    const Mismatch zero = compare(render(labels), referenceText(QStringLiteral("0"), 25, 40), QRect(QPoint(), kLabelsSize));
    EXPECT_LE(zero.differing, zero.covered / 50);
    labels.clear();
    EXPECT_EQ(labels.count(), 0);
    const QImage empty = render(labels);
    int changed = 0;
    for (int y = 0; y < kLabelsSize.height(); ++y)
        for (int x = 0; x < kLabelsSize.width(); ++x)
            changed += empty.pixelColor(x, y) != kBackground;
    EXPECT_EQ(changed, 0);
}

// Needs no GL context and so does without the fixture.
TEST(LabelHelpers, NumberedLabelsAndPrintableCharacters)
{
    const QVector<Velm::VGLLabel> labels = Velm::numberedLabels({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    ASSERT_EQ(labels.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i].text, QString::number(i));
        EXPECT_EQ(labels[i].color, QColor(Qt::white));
    }
    EXPECT_EQ(labels[2].position, QVector3D(7, 8, 9));
    EXPECT_EQ(Velm::numberedLabels({{0, 0, 0}}, Qt::yellow).first().color, QColor(Qt::yellow));

    const QVector<QChar> characters = Velm::printableAsciiCharacters();
    // Codes 32 to 127, both included, make 96.
    ASSERT_EQ(characters.size(), 96);
    EXPECT_EQ(characters.first(), QChar(32));
    EXPECT_EQ(characters.last(), QChar(127));
}

TEST_F(VGLLabelsTest, AtlasQuadIsTheGlyphBoxGrownByTheOutlineMargin)
{
    Atlas atlas;
    const QFontMetrics metrics(labelFont());
    // The outline width plus 2 more pixels, 4 here, on each side of the glyph box.
    const int margin = kOutline + 2;
    EXPECT_EQ(atlas.atlas.margin(), margin);
    for (QChar ch : {QChar('1'), QChar('W'), QChar('g')}) {
        const QRect box = metrics.boundingRect(ch);
        const QRect quad = atlas.atlas.quadRect(ch);
        // The margin counts on both sides: a box 6 pixels wide gives a quad of 14.
        EXPECT_EQ(quad.width(), box.width() + 2 * margin) << ch.toLatin1();
        EXPECT_EQ(quad.height(), box.height() + 2 * margin) << ch.toLatin1();
        // Top edge: height of the glyph box's top above the baseline.
        EXPECT_EQ(quad.top(), -(box.top() - margin)) << ch.toLatin1();
        // The advance leaves out the margin, so neighbouring quads overlap while the letters keep
        // the font's spacing.
        EXPECT_EQ(atlas.atlas.advance(ch), metrics.horizontalAdvance(ch));
    }
    // A character outside the atlas has no advance and an empty quad, which lets a text close up
    // over it.
    EXPECT_EQ(atlas.atlas.advance(QChar(0x4e2d)), 0);
    EXPECT_EQ(atlas.atlas.uvRect(QChar(0x4e2d)), QRectF(0, 1, 0, 0));
    EXPECT_EQ(atlas.atlas.quadRect(QChar(0x4e2d)).size(), QSize(0, 0));
}

} // namespace
