// Removal of stale mesh and texture files from the exchange folder at start, so the host
// never picks up a GoZ or TIFF file of an earlier run. Nothing is removed when the folder
// holds anything that is not a GoZ or TIFF file: the folder might not be the exchange
// folder at all. Symbolic links are judged by their own name and removed as links; their
// targets are never followed, so nothing outside the folder is touched.
// GUI thread only; logs through Qt's handler, shows nothing (the caller warns the user).
#pragma once

#include <QString>
#include <QStringList>

struct ExchangeCleaningResult
{
    bool folderExists = false;
    // Entries that stopped the cleaning (directories, other files); empty when it ran.
    QStringList foreignEntries;
    // File names removed, and those whose removal failed.
    QStringList removed;
    QStringList failed;
};

// Keeps the GoZ and "_TXTR" texture files of the first two subtools (base mesh and scan;
// each subtool file is the exchange folder followed by the subtool name) and removes
// every other "*.GoZ" and "*.tif" entry (case ignored). Of the hidden entries only the
// temporary files a killed GoZ save left (".<name>.GoZ.saving-<n>-<n>") are removed, when
// the folder holds no foreign entry; every other hidden entry is left alone.
ExchangeCleaningResult clearUnusedFiles(const QString& exchangeFolder, const QStringList& subtoolFiles);
