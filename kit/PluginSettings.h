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
// Both stores read and write with Orlim's own settings format
// (SettingsFileFormat), never with Qt's INI reader. A store file is checked
// with that reader before the store is opened: one that is not a regular
// file (a FIFO would block the read) or that the reader refuses as damaged is
// not used. The defaults stand in for it for the run, the file is left as it
// is and a warning is logged; writes of that run go nowhere.
//
// Values read from a store are checked where they enter: a key holding something
// of the wrong kind, a number out of its control's range, or a store that could
// not be read or parsed gives the default. Writes are not checked (Qt reports no
// write errors beyond status()).
//
// GUI thread only.

#include "kit/PluginGLVisualParams.h"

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

// Makes Orlim's settings format the one of default-constructed stores, and
// checks the per-user files of the native store (the application's and the
// organisation's); when one is refused, the native store of this process is
// moved to a place that holds nothing and takes nothing. Call at start, once
// the application's names are set and before any QSettings object is made.
// False when the store was refused.
bool guardNativeSettings();

// Opens the per-installation store: reads "appHashPath" from the native store
// (missing: empty; the native store is guarded first) and opens the INI store
// of that name, or, when its files are refused, a store that reads as empty.
// When the native store is refused, the hash is the executable folder's (the
// one start-up writes), so the store stays this installation's, and the log
// says once where it is kept (or that it is kept nowhere, its files refused).
std::unique_ptr<QSettings> openInstallationSettings();

// Group "viewportVisualSettings": wireframes off, textures and lighting on by default.
PluginGLVisualParams readVisualParams(QSettings& settings);
void writeVisualParams(QSettings& settings, const PluginGLVisualParams& params);

// Checked reads of one key of the current group; the fallback on anything else.
bool readBool(const QSettings& settings, const QString& key, bool fallback);
int readInt(const QSettings& settings, const QString& key, int fallback, int minimum, int maximum);
QString readString(const QSettings& settings, const QString& key, const QString& fallback);

} // namespace VelmPlugin
