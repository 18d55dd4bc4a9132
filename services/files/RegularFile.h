#pragma once
// Files the user names or the program keeps are read only when they are
// regular files. A FIFO without a writer would block the open, or the first
// read, for ever; a device or a folder is no document either.
//
// Free functions, any thread. Failure is a false answer with a short reason
// ("not a regular file" or the system's error text) for the caller to put in
// its own message.

#include <QFile>
#include <QString>

// True when path names a regular file, links followed; false for anything
// else and for a path that does not exist.
bool isRegularFile(const QString& path);

// Opens file (its fileName()) in mode, which must include reading, when it
// names a regular file. The check is made on the opened descriptor, which is
// opened without waiting, so that nothing can swap a FIFO in between.
bool openRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason = nullptr);
