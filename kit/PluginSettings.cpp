#include "kit/PluginSettings.h"

#include "services/files/SettingsFileFormat.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace VelmPlugin {

namespace {

const char* const visualGroup = "viewportVisualSettings";
const char* const organization = "Pelorin";

// A folder below a device file: nothing can be read from it or created in it,
// so a store kept there reads as empty and writes nowhere.
const char* const nowhere = "/dev/null/orlim-settings-not-used";

bool readNothing(QIODevice&, QSettings::SettingsMap&)
{
    return true;
}

bool writeNothing(QIODevice&, const QSettings::SettingsMap&)
{
    return false;
}

// The per-user files Qt reads for a store of that application (the
// application's own and the organisation's), with the extension given. Qt
// keeps no public path table: a store of a format of Orlim's own (which falls
// back on the INI folder, where the native store of Unix lives as well) is
// opened on a name no file has and asked where it would be.
QStringList userStoreFiles(const QString& organizationName, const QString& application, const QString& extension)
{
    static const QSettings::Format probeFormat =
        QSettings::registerFormat(QStringLiteral("orlim-path-probe"), readNothing, writeNothing);
    const QSettings probe(probeFormat, QSettings::UserScope, organizationName, application);
    const QString probeFile = probe.fileName();
    const QString folder = probeFile.left(probeFile.lastIndexOf(QLatin1Char('/')));
    const QString organizationFolder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    return {folder + QLatin1Char('/') + application + extension,
            organizationFolder + QLatin1Char('/') + organizationName + extension};
}

// False, with the warning logged, when one of the files could block the
// settings store or is one its reader refuses: such a file would read as
// empty, and the next write would put only the new keys in its place.
bool storeFilesAreSafe(const QStringList& files)
{
    for (const QString& file : files) {
        QString reason;
        QSettings::SettingsMap ignored;
        if (!readSettingsFile(file, &ignored, &reason)) {
            // Said once per run: every opening of the store checks again.
            static QSet<QString> warned;
            if (warned.contains(file))
                return false;
            warned.insert(file);
            qWarning().noquote() << QStringLiteral("The settings file \"%1\" is not used: %2. The defaults are used "
                                                   "for this run and the file is left as it is.")
                                        .arg(file, reason);
            return false;
        }
    }
    return true;
}

bool readable(const QSettings& settings)
{
    return settings.status() == QSettings::NoError;
}

} // namespace

QString installationHash(const QString& applicationDir)
{
    const uint hash = qHash(applicationDir, 10479u);
    return QString::number(hash, 10);
}

void writeStartKeys(QSettings& native, const QString& exchangeFolder)
{
    native.setValue(QStringLiteral("defaultFilesPath"), exchangeFolder);
    native.setValue(QStringLiteral("appHashPath"), installationHash(QCoreApplication::applicationDirPath()));
}

bool guardNativeSettings()
{
    // Every default-constructed store reads and writes with Orlim's reader.
    QSettings::setDefaultFormat(settingsConfFormat());
    if (storeFilesAreSafe(userStoreFiles(QCoreApplication::organizationName(), QCoreApplication::applicationName(),
                                         QStringLiteral(".conf"))))
        return true;
    QSettings::setPath(settingsConfFormat(), QSettings::UserScope, QLatin1String(nowhere));
    return false;
}

std::unique_ptr<QSettings> openInstallationSettings()
{
    QString hash;
    const bool nativeUsed = guardNativeSettings();
    if (nativeUsed) {
        QSettings native;
        hash = readString(native, QStringLiteral("appHashPath"), QString());
        // The hash becomes part of a file name: only digits may get there.
        static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
        if (!digits.match(hash).hasMatch())
            hash.clear();
    } else {
        // A refused native store holds no hash this run. Without one the store
        // would be the installation-less "Orlim.ini", which no later run reads:
        // the hash start-up writes is the one of the executable's folder.
        hash = installationHash(QCoreApplication::applicationDirPath());
    }
    const QString application = QStringLiteral("Orlim") + hash;
    const QStringList files = userStoreFiles(QLatin1String(organization), application, QStringLiteral(".ini"));
    const bool safe = storeFilesAreSafe(files);
    if (!nativeUsed) {
        static bool said = false;
        if (!said) {
            said = true;
            if (safe)
                qWarning().noquote() << QStringLiteral("The native settings store is not used: the settings of this "
                                                       "installation are kept in \"%1\".")
                                            .arg(files.first());
            else
                qWarning().noquote() << QStringLiteral("The native settings store is not used: the settings of this "
                                                       "installation are kept nowhere in this run.");
        }
    }
    if (!safe)
        return std::make_unique<QSettings>(QLatin1String(nowhere) + QStringLiteral("/Orlim.ini"), settingsIniFormat());
    return std::make_unique<QSettings>(settingsIniFormat(), QSettings::UserScope, QLatin1String(organization),
                                       application);
}

bool readBool(const QSettings& settings, const QString& key, bool fallback)
{
    if (!readable(settings))
        return fallback;
    const QVariant value = settings.value(key);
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
    const int number = value.toString().trimmed().toInt(&ok, 10);
    if (!ok)
        return fallback;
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
    settings.sync();
}

} // namespace VelmPlugin
