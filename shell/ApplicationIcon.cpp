/*
 * Builds one icon from four square images; arg fills both %1 places, giving OrlimIcon16x16.png.
 */
#include "shell/ApplicationIcon.h"

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        const QString file = QStringLiteral(":/OrlimIcon/OrlimIcon%1x%1.png").arg(size);
        icon.addFile(file, QSize(size, size), QIcon::Normal, QIcon::Off);
    }
    return icon;
}
