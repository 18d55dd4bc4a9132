#pragma once
// The two settings stores of the application and the values read from them.
//
// The native store is Qt's default per-user store for the organisation and
// application names (QSettings default constructor, after start-up has set
// "Pelorin" and "Orlim"). The per-installation store is an INI file named
// "Orlim" + the installation hash, so copies installed in different folders keep
// separate settings; the hash ("appHashPath") is written into the native store at
// every start and read back by whoever opens the per-installation store.
//
// Values read from a store are checked where they enter: a key holding something
// of the wrong kind, a number out of its control's range, or a store that could
// not be read or parsed gives the default. Writes are not checked (Qt reports no
// write errors beyond status()).
//
// GUI thread only.

#include "app/PluginGLVisualParams.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace VelmPlugin {

// qHash of the folder with the seed 10479, as a decimal string.
QString installationHash(const QString& applicationDir);

// Writes "defaultFilesPath" and "appHashPath" (of the running executable's folder)
// into the native store.
void writeStartKeys(QSettings& native, const QString& exchangeFolder);

// Opens the per-installation store: reads "appHashPath" from the native store
// (missing: empty) and opens the INI store of that name.
std::unique_ptr<QSettings> openInstallationSettings();

// Group "viewportVisualSettings": wireframes off, textures and lighting on by default.
PluginGLVisualParams readVisualParams(QSettings& settings);
void writeVisualParams(QSettings& settings, const PluginGLVisualParams& params);

// Checked reads of one key of the current group; the fallback on anything else.
bool readBool(const QSettings& settings, const QString& key, bool fallback);
int readInt(const QSettings& settings, const QString& key, int fallback, int minimum, int maximum);
QString readString(const QSettings& settings, const QString& key, const QString& fallback);

} // namespace VelmPlugin
