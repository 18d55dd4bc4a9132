#include "exchange/ExchangeFolderCleaning.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

namespace {

bool hasExchangeSuffix(const QFileInfo& entry)
{
    const QString suffix = entry.suffix();
    return suffix.compare(QLatin1String("GoZ"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("tif"), Qt::CaseInsensitive) == 0;
}

QVector<QRegularExpression> keptFilePatterns(const QStringList& subtoolFiles)
{
    QVector<QRegularExpression> patterns;
    for (int i = 0; i < subtoolFiles.size() && i < 2; ++i) {
        const QString name = QFileInfo(subtoolFiles[i]).fileName();
        patterns.append(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(name)
                                               + QStringLiteral("([_]TXTR)?[.](tif|goz)$"),
                                           QRegularExpression::CaseInsensitiveOption));
    }
    return patterns;
}

// The hidden temporary name a GoZ save writes to before its rename
// (".<file name>.saving-<number>-<number>"); a save killed midway leaves it.
bool isLeftOverSaveFile(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[.].+[.]goz[.]saving-[0-9]+-[0-9]+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

bool removeEntry(const QDir& dir, const QString& name, ExchangeCleaningResult& result)
{
    // Removing by the name inside the folder unlinks a link itself, never its target.
    const QString path = dir.absoluteFilePath(name);
    if (QFile::remove(path)) {
        result.removed.append(name);
        return true;
    }
    result.failed.append(name);
    qDebug() << "Can't delete" << path;
    return false;
}

} // namespace

ExchangeCleaningResult clearUnusedFiles(const QString& exchangeFolder, const QStringList& subtoolFiles)
{
    qDebug() << ".. Cleanup .." << exchangeFolder;
    ExchangeCleaningResult result;
    const QDir dir(exchangeFolder);
    // An empty text would name the working directory, which is nobody's exchange folder.
    if (exchangeFolder.isEmpty() || !dir.exists()) {
        qDebug() << "Directory" << exchangeFolder << "does not exist";
        return result;
    }
    result.folderExists = true;

    // System makes dangling links visible, so stale links are cleaned too.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    QStringList candidates;
    for (const QFileInfo& entry : entries) {
        if (entry.baseName().isEmpty())
            continue;
        // isDir() and isFile() follow links; a link counts by its own name only.
        const bool plainEntry = entry.isSymLink() || entry.isFile();
        if (plainEntry && hasExchangeSuffix(entry))
            candidates.append(entry.fileName());
        else
            result.foreignEntries.append(entry.fileName());
    }
    if (!result.foreignEntries.isEmpty())
        return result;

    // No save runs at start, so every temporary save file is a left-over.
    const QFileInfoList hidden =
        dir.entryInfoList(QDir::Hidden | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : hidden) {
        if ((entry.isSymLink() || entry.isFile()) && isLeftOverSaveFile(entry.fileName()))
            removeEntry(dir, entry.fileName(), result);
    }

    // Without both subtools there is nothing to tell stale files from current ones.
    if (subtoolFiles.size() < 2)
        return result;
    const QVector<QRegularExpression> kept = keptFilePatterns(subtoolFiles);
    for (const QString& name : candidates) {
        bool keep = false;
        for (const QRegularExpression& pattern : kept)
            keep = keep || pattern.match(name).hasMatch();
        if (!keep)
            removeEntry(dir, name, result);
    }
    return result;
}
