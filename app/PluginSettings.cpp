/*
 * Names the per-installation settings file and reads and writes the values kept in the stores. The
 * hash that writeStartKeys() leaves in the native store is what openInstallationSettings() later
 * reads, so the write has to come first. Reads go through readBool(), readInt() and readString(),
 * which turn an unusable store or value into the caller's fallback.
 */
#include "app/PluginSettings.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace VelmPlugin {

namespace {

const char* const visualGroup = "viewportVisualSettings";

bool readable(const QSettings& settings)
{
    return settings.status() == QSettings::NoError;
}

} // namespace

QString installationHash(const QString& applicationDir)
{
    // The seed is fixed so that the same folder gives the same number in later runs; another seed
    // would lead to another settings file.
    const uint hash = qHash(applicationDir, 10479u);
    return QString::number(hash, 10);
}

void writeStartKeys(QSettings& native, const QString& exchangeFolder)
{
    native.setValue(QStringLiteral("defaultFilesPath"), exchangeFolder);
    native.setValue(QStringLiteral("appHashPath"), installationHash(QCoreApplication::applicationDirPath()));
}

std::unique_ptr<QSettings> openInstallationSettings()
{
    QSettings native;
    QString hash = readString(native, QStringLiteral("appHashPath"), QString());
    // The hash becomes part of a file name: only digits may get there.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    // An empty hash passes, since the pattern accepts zero digits, and then the store is plain
    // "Orlim".
    if (!digits.match(hash).hasMatch())
        hash.clear();
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Pelorin"),
                                       QStringLiteral("Orlim") + hash);
}

bool readBool(const QSettings& settings, const QString& key, bool fallback)
{
    if (!readable(settings))
        return fallback;
    const QVariant value = settings.value(key);
    // A real bool is taken as it is; other types go through their text, so " TRUE " gives true,
    // while "yes" or a missing key gives the fallback.
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    // INI files give strings back; anything but the usual spellings is damage.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

int readInt(const QSettings& settings, const QString& key, int fallback, int minimum, int maximum)
{
    if (!readable(settings))
        return fallback;
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    // Text such as "12.5", or a number too large for int, fails here and gives the fallback.
    const int number = value.toString().trimmed().toInt(&ok, 10);
    if (!ok)
        return fallback;
    // A number outside the range moves to the nearest bound instead of the fallback: 25 with the
    // range 0 to 10 gives 10. The minimum must not exceed the maximum.
    return std::clamp(number, minimum, maximum);
}

QString readString(const QSettings& settings, const QString& key, const QString& fallback)
{
    if (!readable(settings))
        return fallback;
    const QVariant value = settings.value(key);
    if (!value.isValid() || !value.canConvert<QString>())
        return fallback;
    return value.toString();
}

PluginGLVisualParams readVisualParams(QSettings& settings)
{
    PluginGLVisualParams params;
    // The group prefixes each key until endGroup(), so an early return in between would leave the
    // caller's later reads inside it.
    settings.beginGroup(QLatin1String(visualGroup));
    params.setWireframeBase(readBool(settings, QStringLiteral("wireframeBase"), false));
    params.setWireframeScan(readBool(settings, QStringLiteral("wireframeScan"), false));
    params.setTextureBase(readBool(settings, QStringLiteral("textureBase"), true));
    params.setTextureScan(readBool(settings, QStringLiteral("textureScan"), true));
    params.setLightningBase(readBool(settings, QStringLiteral("lightningBase"), true));
    params.setLightningScan(readBool(settings, QStringLiteral("lightningScan"), true));
    settings.endGroup();
    return params;
}

void writeVisualParams(QSettings& settings, const PluginGLVisualParams& params)
{
    settings.beginGroup(QLatin1String(visualGroup));
    settings.setValue(QStringLiteral("wireframeBase"), params.wireframeBase());
    settings.setValue(QStringLiteral("wireframeScan"), params.wireframeScan());
    settings.setValue(QStringLiteral("textureBase"), params.textureBase());
    settings.setValue(QStringLiteral("textureScan"), params.textureScan());
    settings.setValue(QStringLiteral("lightningBase"), params.lightningBase());
    settings.setValue(QStringLiteral("lightningScan"), params.lightningScan());
    settings.endGroup();
    // Writes the values out now instead of waiting for Qt's own delayed sync.
    settings.sync();
}

} // namespace VelmPlugin
