// Draws the application's own images into the source tree given as the only
// argument: the cursors (32x32) of services/uiscale/cursors and the icons, arrows and
// slider pieces of resources/kit/images. Run by draw-artwork.sh; the images it
// writes are committed beside the resource files that compile them in.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Black around white keeps a cursor visible over both light and dark content.
const QColor outline(0, 0, 0);
const QColor fill(255, 255, 255);

QImage blank()
{
    // A new QImage has uninitialised pixels, so it must be filled before anything is painted on
    // it.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The classic pointer with its tip at (tipX, tipY), `size` pixels tall.
QPainterPath arrowPath(double tipX, double tipY, double size)
{
    // The points below are laid out for a size of 17, so 18 enlarges them by about 1.06. The size
    // is nominal: the tail reaches down to 17.6 units.
    const double s = size / 17.0;
    QPolygonF shape;
    shape << QPointF(0, 0) << QPointF(0, 15) << QPointF(3.6, 11.6) << QPointF(6.4, 17.6) << QPointF(9.0, 16.4)
          << QPointF(6.3, 10.6) << QPointF(11, 10.6) << QPointF(0, 0);
    QPainterPath path;
    for (int i = 0; i < shape.size(); ++i) {
        // Whole coordinates are pixel corners, so the added half puts the tip on a pixel's centre:
        // (12, 7) becomes (12.5, 7.5).
        const QPointF p(tipX + 0.5 + shape[i].x() * s, tipY + 0.5 + shape[i].y() * s);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

void drawOutlined(QPainter& painter, const QPainterPath& path, const QColor& inside, const QColor& edge)
{
    // The pen is centred on the path, so 0.7 pixel of the edge falls outside the shape and needs
    // room in the image.
    painter.setPen(QPen(edge, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(inside);
    painter.drawPath(path);
}

// Strokes `path` twice: a wide dark line under a narrow light one.
void drawDoubleStroke(QPainter& painter, const QPainterPath& path)
{
    // drawPath() fills open paths as if they were closed, so a brush left from earlier drawing
    // would paint areas between the lines.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outline, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    // Drawn second, the light line leaves (4.0 - 1.6) / 2 = 1.2 pixels of dark on either side; in
    // the other order the wide stroke would hide it.
    painter.setPen(QPen(fill, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

QImage standard(bool disabled)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two states differ in colour only. The tip stays at the same place, so the pointed
    // position does not shift between them.
    if (disabled)
        drawOutlined(painter, arrowPath(12, 7, 18), QColor(150, 150, 150), QColor(70, 70, 70));
    else
        drawOutlined(painter, arrowPath(12, 7, 18), fill, outline);
    return image;
}

QImage cross()
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre of pixel 16. The arms, 4 to 13 and 20 to 29, mirror each other about it and end
    // 3.5 short of it, which leaves the middle open for the dot.
    const double c = 16.5;
    QPainterPath path;
    path.moveTo(c, 4);
    path.lineTo(c, 13);
    path.moveTo(c, 20);
    path.lineTo(c, 29);
    path.moveTo(4, c);
    path.lineTo(13, c);
    path.moveTo(20, c);
    path.lineTo(29, c);
    drawDoubleStroke(painter, path);
    // The picked pixel itself.
    painter.setPen(Qt::NoPen);
    painter.setBrush(outline);
    painter.drawEllipse(QPointF(c, c), 1.6, 1.6);
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(c, c), 0.8, 0.8);
    return image;
}

QImage menu()
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A small menu card with three lines below and right of the pointer.
    const QRectF card(14.5, 15.5, 14, 12);
    painter.setPen(QPen(outline, 1.2));
    painter.setBrush(fill);
    painter.drawRoundedRect(card, 1.5, 1.5);
    painter.setPen(QPen(outline, 1.4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        // With the card's top at 15.5 the lines fall at 18.5, 21.5 and 24.5, the last one 3 above
        // the bottom edge at 27.5.
        const double y = card.top() + 3 + i * 3;
        painter.drawLine(QPointF(card.left() + 3, y), QPointF(card.right() - 3, y));
    }
    // The tail's corner at (16.5, 19.9) lies inside the card, so the pointer comes last to stay
    // whole.
    drawOutlined(painter, arrowPath(7, 3, 17), fill, outline);
    return image;
}

// Builds a triangle backwards from its tip along an angle in radians. Image y grows downwards, so
// 0 points right, pi / 2 down and pi left. The width runs from the axis to one corner: 6 gives a
// base 12 wide.
QPainterPath arrowHead(QPointF tip, double angle, double length, double width)
{
    const QPointF dir(std::cos(angle), std::sin(angle));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF base = tip - dir * length;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + normal * width);
    head.lineTo(base - normal * width);
    head.closeSubpath();
    return head;
}

QImage horizontalArrows()
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = 15.5;
    QPainterPath path;
    // The shaft runs from 9 to 22 and the heads' bases lie at 10.5 and 20.5, so each head overlaps
    // it by 1.5. United, the three have one common outline with no edges across the joints.
    path.addRect(QRectF(9, y - 1.5, 13, 3));
    path = path.united(arrowHead(QPointF(2.5, y), M_PI, 8, 6));
    path = path.united(arrowHead(QPointF(28.5, y), 0, 8, 6));
    drawOutlined(painter, path.simplified(), fill, outline);
    return image;
}

QImage rotate()
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c(16.5, 16.5);
    const double r = 10;
    QPainterPath arc;
    // Three quarters of a circle, open at the upper right, with the head at its end.
    arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 80);
    // Qt counts these degrees counter-clockwise from three o'clock, so a sweep of 280 from 80 ends
    // at 360, the rightmost point. Without the arcMoveTo() before it, arcTo() would also draw a
    // line from the path's origin.
    arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 80, 280);
    drawDoubleStroke(painter, arc);
    const double end = qDegreesToRadians(0.0);
    const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end) + 5);
    drawOutlined(painter, arrowHead(tip, M_PI / 2, 7, 4.5), fill, outline);
    painter.setPen(Qt::NoPen);
    painter.setBrush(outline);
    painter.drawEllipse(c, 2.0, 2.0);
    painter.setBrush(fill);
    painter.drawEllipse(c, 1.0, 1.0);
    return image;
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A chevron pointing left or right in a 48x48 image (shown at 24x24).
QImage noteArrow(bool next, bool disabled)
{
    QImage image = canvas(48, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = disabled ? QColor(90, 90, 90) : QColor(255, 145, 40);
    painter.setPen(QPen(colour, 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    // The two chevrons mirror each other about x = 24: 18 becomes 30 and 32 becomes 16. Change
    // both together.
    if (next) {
        path.moveTo(18, 10);
        path.lineTo(32, 24);
        path.lineTo(18, 38);
    } else {
        path.moveTo(30, 10);
        path.lineTo(16, 24);
        path.lineTo(30, 38);
    }
    // A new painter has no brush, so the open path is only stroked and the space between its arms
    // stays transparent.
    painter.drawPath(path);
    return image;
}

// Title-bar glyphs in a 28x28 image (shown at 14x14).
QImage titlebarGlyph(char which)
{
    QImage image = canvas(28, 28);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The square caps add half the pen width, 1.3, to each line end, so the bar from 7 to 21
    // covers 5.7 to 22.3, exactly as wide as the mitred rectangle.
    painter.setPen(QPen(QColor(216, 216, 216), 2.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    switch (which) {
    case '_':
        painter.drawLine(QPointF(7, 20), QPointF(21, 20));
        break;
    case '^':
        painter.drawRect(QRectF(7, 7, 14, 14));
        // Only 2 below the top edge, this line overlaps it: the 2.6 wide strokes merge into one
        // bar 4.6 thick.
        painter.drawLine(QPointF(7, 9), QPointF(21, 9));
        break;
    default:
        painter.drawLine(QPointF(8, 8), QPointF(20, 20));
        painter.drawLine(QPointF(20, 8), QPointF(8, 20));
        break;
    }
    return image;
}

// A red disc with a white exclamation mark, 16x16.
QImage errorIcon()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 20, 20), 1.0));
    painter.setBrush(QColor(215, 45, 40));
    // Inset by half a pixel, so that the 1 pixel rim reaches the image's edges without being cut
    // off.
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Bar and dot are both 2 wide and centred on x = 8; the mark spans 3 to 13, which leaves 3
    // above and below.
    painter.drawRoundedRect(QRectF(7, 3, 2, 7), 1, 1);
    painter.drawEllipse(QRectF(7, 11, 2, 2));
    return image;
}

// The slider's groove: a thin light line on a dark one, stretched as border image.
QImage sliderGroove()
{
    QImage image = canvas(12, 3);
    QPainter painter(&image);
    // No antialiasing is needed on whole pixels. The columns are all alike, so stretching sideways
    // does not change the look.
    painter.fillRect(QRect(0, 0, 12, 1), QColor(120, 120, 120));
    painter.fillRect(QRect(0, 1, 12, 2), QColor(24, 24, 24));
    return image;
}

// The slider's handle: a small rounded light block with a 3 pixel border.
QImage sliderHandle()
{
    QImage image = canvas(10, 10);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20), 1.0));
    painter.setBrush(QColor(200, 200, 200));
    // With half the pen added, the rounding takes up 2.5 pixels and so stays within the 3 pixel
    // border, whose corners are not stretched.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 9, 9), 2, 2);
    return image;
}

} // namespace

bool save(const QImage& image, const QString& path)
{
    // QImage::save() creates no folders, so a missing target folder ends in the message below.
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// No QGuiApplication is created: painting shapes on a QImage works without one, but drawing text
// or using QPixmap would need it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOURCE_ROOT\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString cursors = root + "/services/uiscale/cursors/";
    const QString images = root + "/resources/kit/images/";
    // std::function lets plain functions and lambdas that fix an argument share one table; a new
    // image needs only a row here.
    const struct
    {
        QString path;
        std::function<QImage()> draw;
    } files[] = {
        {cursors + "HCursor_Standard.png", [] { return standard(false); }},
        {cursors + "HCursor_StandardDisabled.png", [] { return standard(true); }},
        {cursors + "HCursor_Cross.png", cross},
        {cursors + "HCursor_Menu.png", menu},
        {cursors + "HCursor_HArrow.png", horizontalArrows},
        {cursors + "HCursor_Rotate.png", rotate},
        {images + "NotePrev.png", [] { return noteArrow(false, false); }},
        {images + "NotePrev_Disabled.png", [] { return noteArrow(false, true); }},
        {images + "NoteNext.png", [] { return noteArrow(true, false); }},
        {images + "NoteNext_Disabled.png", [] { return noteArrow(true, true); }},
        {images + "TitlebarMin.png", [] { return titlebarGlyph('_'); }},
        {images + "TitlebarMax.png", [] { return titlebarGlyph('^'); }},
        {images + "TitlebarClose.png", [] { return titlebarGlyph('X'); }},
        {images + "IconError16x16.png", errorIcon},
        {images + "SliderGroove.png", sliderGroove},
        {images + "SliderHandle.png", sliderHandle},
    };
    // The first failed write ends the run with status 1, against 2 for wrong usage. Images written
    // before it stay on disk, and a rerun overwrites them.
    for (const auto& file : files) {
        if (!save(file.draw(), file.path))
            return 1;
    }
    return 0;
}
