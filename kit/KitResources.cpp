/*
 * Makes the kit's embedded files reachable and reads the style sheet and the fonts from them. Both
 * readers trigger the registration themselves, so they can be called in any order.
 */
#include "kit/KitResources.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerKitResources()
{
    Q_INIT_RESOURCE(kit);
}

namespace VelmPlugin {

void initKitResources()
{
    // The static's initialiser runs the registration on the first call and not again; the comma
    // operator gives the void call a bool value to store.
    static const bool registered = (registerKitResources(), true);
    Q_UNUSED(registered);
}

QString applicationStyleSheet()
{
    initKitResources();
    QFile file(QStringLiteral(":/ZBrushStylesheet/stylesheet.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool installApplicationFonts()
{
    initKitResources();
    // Humanist sans in place of Gadugi; Liberation Sans has Arial's metrics.
    const char* files[] = {":/fonts/NotoSans-Regular.ttf", ":/fonts/NotoSans-Bold.ttf",
                           ":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"};
    bool ok = true;
    // `&& ok` stands after the call, so one failed font does not keep the later ones from being
    // registered.
    for (const char* file : files)
        ok = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 && ok;
    QFont::insertSubstitution(QStringLiteral("Gadugi"), QStringLiteral("Noto Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    return ok;
}

} // namespace VelmPlugin
