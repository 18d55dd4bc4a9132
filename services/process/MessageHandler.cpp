/*
 * Passes Qt messages through one filtering writer.
 */
#include "services/process/MessageHandler.h"

#include <QByteArray>

void writeLogLine(std::FILE* stream, QtMsgType type, const QString& message)
{
    if (type == QtDebugMsg)
        return;
    QByteArray line = message.toLocal8Bit();
    // Joined first so that a single fwrite carries text and line end, keeping lines from
    // concurrent threads whole.
    line.append('\n');
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    writeLogLine(stdout, type, message);
}
