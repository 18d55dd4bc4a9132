/*
 * Tells regular files from FIFOs, devices and folders, either by path alone or while opening a
 * QFile. The opening route checks the descriptor it will read from, then hands that descriptor to
 * the QFile.
 */
#include "services/files/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString notRegular()
{
    return QStringLiteral("not a regular file");
}

} // namespace

bool isRegularFile(const QString& path)
{
    struct stat status;
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool openRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason)
{
    auto fail = [&](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const QByteArray name = QFile::encodeName(file.fileName());
    if (name.isEmpty())
        return fail(QStringLiteral("no file name"));
    int access = O_RDONLY;
    if (mode & QIODevice::WriteOnly)
        access = (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
    // O_NONBLOCK keeps a FIFO without a writer from stalling a read-only open before fstat can
    // reject it.
    const int fd = ::open(name.constData(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(notRegular());
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Waiting is restored once the file is known to be regular.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Saved first, as close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(QString::fromLocal8Bit(std::strerror(error)));
    }
    // AutoCloseHandle makes the QFile close the descriptor; until this succeeds, each failure path
    // must close it.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    return true;
}
