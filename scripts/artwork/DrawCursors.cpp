// Draws the plug-in's cursor images (32x32 PNG) into the folder given as the only
// argument. Run by draw-cursors.sh; the images it writes are committed beside the
// resource file that compiles them in.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Black beside white leaves one of the two in contrast with whatever lies under the cursor.
const QColor outline(0, 0, 0);
const QColor fill(255, 255, 255);

QImage blank()
{
    // A new QImage holds uninitialised pixels, so the transparent fill has to come before any
    // drawing.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The classic pointer with its tip at (tipX, tipY), `size` pixels tall.
QPainterPath arrowPath(double tipX, double tipY, double size)
{
    // The shape below is laid out for size 17, where the scale is 1. Size 18 gives about 1.06 and
    // puts the lowest point, y 17.6, about 18.6 pixels under the tip.
    const double s = size / 17.0;
    QPolygonF shape;
    shape << QPointF(0, 0) << QPointF(0, 15) << QPointF(3.6, 11.6) << QPointF(6.4, 17.6)
          << QPointF(9.0, 16.4) << QPointF(6.3, 10.6) << QPointF(11, 10.6) << QPointF(0, 0);
    QPainterPath path;
    for (int i = 0; i < shape.size(); ++i) {
        // The added 0.5 moves from a pixel's corner to its centre: a tip at (12, 7) is drawn at
        // (12.5, 7.5).
        const QPointF p(tipX + 0.5 + shape[i].x() * s, tipY + 0.5 + shape[i].y() * s);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

void drawOutlined(QPainter& painter, const QPainterPath& path, const QColor& inside,
                  const QColor& edge)
{
    // The pen is centred on the path, so 0.7 of its 1.4 pixels lie outside the shape.
    painter.setPen(QPen(edge, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(inside);
    painter.drawPath(path);
}

// Strokes `path` twice: a wide dark line under a narrow light one.
void drawDoubleStroke(QPainter& painter, const QPainterPath& path)
{
    // With a brush set, drawPath would fill an open path as if it were closed, turning an arc into
    // a solid area.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outline, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    // The dark line must come first: 4.0 under 1.6 leaves a dark rim 1.2 pixels wide on either
    // side.
    painter.setPen(QPen(fill, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

QImage standard(bool disabled)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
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
    // The centre of pixel 16. The arms mirror each other around it: 13 and 20 both lie 3.5 away, 4
    // and 29 both 12.5.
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
        // Gives y 18.5, 21.5 and 24.5, which leaves 3 pixels above the first line and below the
        // last.
        const double y = card.top() + 3 + i * 3;
        painter.drawLine(QPointF(card.left() + 3, y), QPointF(card.right() - 3, y));
    }
    // Drawn last because the pointer's tail, down to about (16.5, 19.9), overlaps the card that
    // starts at (14.5, 15.5).
    drawOutlined(painter, arrowPath(7, 3, 17), fill, outline);
    return image;
}

// Builds a triangle that points along angle, in radians. As y grows downwards, M_PI / 2 points
// down. The width is measured from the axis to one corner, so the base is twice as wide: tip
// (28.5, 15.5), angle 0, length 8 and width 6 give corners at (20.5, 21.5) and (20.5, 9.5).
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
    path.addRect(QRectF(9, y - 1.5, 13, 3));
    // The shaft runs 1.5 pixels into each head. Uniting the shapes removes the inner borders,
    // which the outline pen would otherwise draw across the arrow.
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
    // Qt counts these degrees anticlockwise from three o'clock, so the arc runs from near the top
    // over the left and the bottom to 360.
    arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 80, 280);
    drawDoubleStroke(painter, arc);
    // Must match where the arc stops: 80 + 280 = 360 degrees, the same direction as 0.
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

} // namespace

// Returns 2 for a wrong argument count and 1 at the first image that cannot be saved; images
// written before it stay in the folder.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const struct {
        const char* name;
        std::function<QImage()> draw;
    } images[] = {
        {"HCursor_Standard", [] { return standard(false); }},
        {"HCursor_StandardDisabled", [] { return standard(true); }},
        {"HCursor_Cross", cross},
        {"HCursor_Menu", menu},
        {"HCursor_HArrow", horizontalArrows},
        {"HCursor_Rotate", rotate},
    };
    for (const auto& image : images) {
        // The folder must already exist, since saving an image creates no folders.
        const QString path = folder + QLatin1Char('/') + QLatin1String(image.name) + ".png";
        if (!image.draw().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
