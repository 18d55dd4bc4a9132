/*
 * Keeps one FatalSignalHandler for the process and, through the callback it registers, decides
 * whether a crash ends the process or goes on to the earlier signal action.
 */
#include "services/process/CrashHandler.h"

#include "services/process/FatalSignalHandler.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

// Static and atomic because the callback reads it inside the signal handler, on whichever thread
// crashed, and gets a null context.
std::atomic<bool> CrashHandler::s_reportCrashesToSystem{false};

CrashHandler::CrashHandler() = default;

// Defined here, where FatalSignalHandler is complete, as unique_ptr needs that to delete it.
CrashHandler::~CrashHandler() = default;

CrashHandler* CrashHandler::instance()
{
    static CrashHandler handler;
    return &handler;
}

void CrashHandler::setDumpPath(const QString& path)
{
    if (m_handler)
        return;
    auto handler = std::make_unique<FatalSignalHandler>(path, &CrashHandler::onMinidumpWritten, nullptr);
    // A handler that failed to install is dropped, so dumpPath() stays empty and a later call can
    // try again.
    if (handler->installed())
        m_handler = std::move(handler);
}

QString CrashHandler::dumpPath() const
{
    return m_handler ? m_handler->dumpFolder() : QString();
}

bool CrashHandler::writeMinidump()
{
    // A requested dump bypasses onMinidumpWritten, so the process carries on.
    const bool written = m_handler && m_handler->writeMinidump();
    if (written)
        qDebug() << "BreakpadQt: writeMinidump() success.";
    else
        qWarning() << "BreakpadQt: writeMinidump() failed.";
    return written;
}

void CrashHandler::setReportCrashesToSystem(bool report)
{
    s_reportCrashesToSystem.store(report);
}

bool CrashHandler::onMinidumpWritten(const char*, const char*, void*, bool succeeded)
{
    // True makes the signal handler exit with 128 + signal (SIGSEGV, 11, gives 139); false passes
    // the signal on.
    return s_reportCrashesToSystem.load() ? succeeded : true;
}

QString crashDumpFolder()
{
    // The generic data location is what the local application-data folder is on this
    // platform (~/.local/share), independent of the organisation and application names.
    QDir dir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString relative = QStringLiteral("CrashDumps/Orlim");
    // mkpath also succeeds when the folder already exists.
    if (!dir.mkpath(relative))
        return QString();
    return QDir(dir.absoluteFilePath(relative)).absolutePath();
}
