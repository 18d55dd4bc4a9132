/*
 * Paints a picture of the given size into a pixmap, back to front: gradient, title, smaller line,
 * bottom bar. Font sizes and positions derive from the height, so the layout scales with it.
 */
#include "SplashImage.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

QPixmap splashImage(const QSize& size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0.0, QColor(60, 63, 68));
    background.setColorAt(1.0, QColor(22, 24, 27));
    painter.fillRect(pixmap.rect(), background);

    QFont title(QStringLiteral("Gadugi"));
    title.setPixelSize(size.height() / 4);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(236, 236, 236));
    painter.drawText(QRect(0, 0, size.width(), size.height() * 2 / 3), Qt::AlignCenter, QStringLiteral("Orlim"));

    QFont subtitle(QStringLiteral("Gadugi"));
    subtitle.setPixelSize(qMax(8, size.height() / 16));
    painter.setFont(subtitle);
    painter.setPen(QColor(168, 176, 184));
    painter.drawText(QRect(0, size.height() / 2, size.width(), size.height() / 4), Qt::AlignCenter,
                     QStringLiteral("wrapping and texture transfer"));
    // The bar is a 45th of the height but at least 2 pixels: 8 for a height of 360. The rectangle
    // reaches past the bottom edge, where painting is clipped.
    painter.fillRect(QRect(0, size.height() - qMax(2, size.height() / 45), size.width(), size.height()),
                     QColor(224, 160, 48));
    return pixmap;
}
