// The marker files beside the executable through which the host watches this program:
// "lock" (the host creates it; this program only removes it) and "import" (removed at
// start, created empty once a result has been saved, telling the host to take it).
// Each operation answers whether the marker ended up in the wanted state and logs a
// warning when not. GUI thread only.
#pragma once

#include <QString>

bool removeLockFile(const QString& applicationFolder);
// The same for the folder of the running executable.
bool removeLockFile();

bool removeImportFile(const QString& applicationFolder);

// Creates "import" empty unless it exists (a dangling link of that name is replaced by
// the file, never followed). A failure is logged as a warning ("Cannot
// create file" and the path) and answered false so the caller can tell the user that
// the host will not pick the result up.
bool createImportFile(const QString& applicationFolder);
