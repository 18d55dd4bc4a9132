#include "exchange/MarkerFiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

bool removeMarker(const QString& path)
{
    // exists() follows links; a dangling link named like the marker still has to go.
    if (!QFileInfo(path).isSymLink() && !QFile::exists(path))
        return true;
    if (QFile::remove(path))
        return true;
    qWarning().noquote() << "Can't delete" << path;
    return false;
}

} // namespace

bool removeLockFile(const QString& applicationFolder)
{
    return removeMarker(applicationFolder + QStringLiteral("/lock"));
}

bool removeLockFile()
{
    return removeLockFile(QCoreApplication::applicationDirPath());
}

bool removeImportFile(const QString& applicationFolder)
{
    return removeMarker(applicationFolder + QStringLiteral("/import"));
}

bool createImportFile(const QString& applicationFolder)
{
    const QString path = applicationFolder + QStringLiteral("/import");
    if (QFile::exists(path))
        return true;
    // Opening a dangling link would create its target, wherever that is: the marker
    // belongs beside the executable.
    if (QFileInfo(path).isSymLink() && !removeMarker(path)) {
        qWarning().noquote() << "Cannot create file" << path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Cannot create file" << path;
        return false;
    }
    file.close();
    return true;
}
