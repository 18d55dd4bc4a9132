// The start-up splash picture, painted by the program itself at the given size.
// GUI thread only (QPainter on a QPixmap).
#pragma once

#include <QPixmap>
#include <QSize>

QPixmap splashImage(const QSize& size);
