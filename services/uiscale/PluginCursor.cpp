#include "services/uiscale/PluginCursor.h"

#include "services/uiscale/UiScale.h"

#include <QPixmap>
#include <QVector>

// The resources of a static library are registered by hand; Q_INIT_RESOURCE must
// be used outside any namespace.
static void initCursorResources()
{
    Q_INIT_RESOURCE(UiScaleCursors);
}

namespace {

struct CursorArt
{
    const char* name;
    int hotX;
    int hotY;
};

// Hot spots in the pixels of the 32x32 images: the tip of the arrows, the centre
// of the cross, the double arrow and the rotation circle.
const CursorArt cursorArt[] = {
    {"HCursor_Standard", 12, 7}, {"HCursor_StandardDisabled", 12, 7}, {"HCursor_Cross", 16, 16},
    {"HCursor_Menu", 7, 3},      {"HCursor_HArrow", 15, 15},          {"HCursor_Rotate", 16, 16},
};

QVector<QCursor>& cursorTable()
{
    static QVector<QCursor> table;
    return table;
}

void fillCursorTable(QVector<QCursor>& table)
{
    initCursorResources();
    const double factor = dpiScaleFactor();
    const double ratio = 1.0 / factor;
    for (const CursorArt& art : cursorArt) {
        QPixmap pixmap(QStringLiteral(":/HCursor/%1.png").arg(QLatin1String(art.name)));
        pixmap.setDevicePixelRatio(ratio);
        table.append(QCursor(pixmap, static_cast<int>(art.hotX / ratio), static_cast<int>(art.hotY / ratio)));
    }
}

} // namespace

QCursor pluginCursor(int index)
{
    QVector<QCursor>& table = cursorTable();
    if (table.isEmpty())
        fillCursorTable(table);
    return table.at(index);
}
