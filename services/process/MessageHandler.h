// The process-wide Qt message handler: the host reads this program's log from standard
// output, one bare message per line. Debug messages are developer noise and are dropped.
// Called on any thread; each call writes and flushes one line without a lock of its own.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

// Installed with qInstallMessageHandler at start-up.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// What messageHandler does, on any stream: the message in the local 8-bit encoding and a
// line end, unless type is QtDebugMsg.
void writeLogLine(std::FILE* stream, QtMsgType type, const QString& message);
