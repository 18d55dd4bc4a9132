/*
 * Saves the image given to setImage as a texture file, with the quality, flip and alpha options of
 * a small menu dialog. onSaveImage drives the export: it refuses a fully transparent image, asks
 * for a name, stores the folder and options, settles suffix and replacement, then passes the
 * result of outputImage to writeImage. The widgets themselves hold the options; loadSettings fills
 * them from the store and saveSettings writes them back. setImage has to come before an export,
 * because m_image starts out null.
 */
#include "kit/PluginTextureExportDialog.h"

#include "exchange/ImageOpacity.h"
#include "kit/FileDialogs.h"
#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginSettings.h"
#include "kit/PluginSliderInt.h"
#include "services/uiscale/PluginCursor.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace VelmPlugin {

namespace {

const char* const exportGroup = "textureExportSettings";

// Each entry's first pattern matters: filterSuffix takes the default suffix from it, so the last
// entry, which lists several, stands for "png".
const char* const imageFilters =
    "PNG (*.png);;TIFF (*.tif);;Bitmap (*.bmp);;JPEG (*.jpg);;Image Files (*.png *.tif *.bmp *.jpeg)";

// The folder itself when it exists, else the nearest folder above it that does. Qt's
// file dialog, given a folder that is missing, opens in its parent with the missing
// folder's name filled in as the file name.
QString nearestExistingFolder(const QString& wanted)
{
    // Cleaning drops a trailing slash and ".." parts, so each path() below really climbs one
    // level. With only /home/u present, /home/u/Documents/tex goes to /home/u/Documents and then
    // to /home/u.
    QString folder = QDir::cleanPath(QFileInfo(wanted.isEmpty() ? QDir::homePath() : wanted).absoluteFilePath());
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        // A root is its own parent; without this stop a missing drive would loop forever.
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

// The suffix of a name filter's first pattern: "png" for "PNG (*.png)".
QString filterSuffix(const QString& filter)
{
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = firstPattern.match(filter);
    // A filter without a pattern, such as an empty one, falls back to "png".
    return match.hasMatch() ? match.captured(1).toLower() : QStringLiteral("png");
}

// Suffixes that name an image format: those the dialog offers and every format Qt reads or writes.
bool isImageSuffix(const QString& suffix)
{
    // Built once, on the first call. Entries are lower case because the lookup lowers the suffix
    // too. For "rock.v2" the answer is false, so "v2" counts as part of the name and not as a
    // format.
    static const QSet<QByteArray> known = [] {
        QSet<QByteArray> formats{"png", "tif", "tiff", "bmp", "jpg", "jpeg"};
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            formats.insert(format.toLower());
        for (const QByteArray& format : QImageWriter::supportedImageFormats())
            formats.insert(format.toLower());
        return formats;
    }();
    return known.contains(suffix.toLower().toLatin1());
}

// Why the file could not be created in its folder, as the user can act on it.
QString creationFailure(const QString& path, const QString& systemReason)
{
    // The checks run from the most basic to the most specific: a missing folder is also neither a
    // directory nor writable, so testing permission first would give the wrong reason. The
    // system's own text serves when the folder itself looks fine.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return QStringLiteral("The folder cannot be written: it does not exist.");
    if (!folder.isDir())
        return QStringLiteral("The folder cannot be written: %1 is a file, not a folder.").arg(folder.filePath());
    if (!folder.isWritable())
        return QStringLiteral("The folder cannot be written: you have no permission to write in it.");
    return QStringLiteral("The file cannot be written: %1.").arg(systemReason);
}

// Writes the image in the format its suffix names, through a temporary file that
// replaces the target only when complete. On failure `reason` says why.
bool writeImage(const QImage& image, const QString& path, int quality, QString* reason)
{
    // suffix() is what follows the last dot, so "wall.old.PNG" gives "PNG" and the format "png".
    // The message keeps the user's spelling.
    const QString suffix = QFileInfo(path).suffix();
    const QByteArray format = suffix.toLower().toLatin1();
    // Tested before the file is opened, so an unknown format creates nothing on disk.
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        *reason = QStringLiteral("The image format \"%1\" is not known for writing.").arg(suffix);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = creationFailure(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        *reason = QStringLiteral("The image could not be encoded: %1.").arg(writer.errorString());
        // Discards the temporary file; the target keeps its old content.
        file.cancelWriting();
        return false;
    }
    // Until commit succeeds nothing has replaced the target. Errors that show only when the data
    // is flushed or the file renamed, such as a full disk, are reported here.
    if (!file.commit()) {
        *reason = QStringLiteral("The file cannot be written: %1.").arg(file.errorString());
        return false;
    }
    return true;
}

} // namespace

// The widgets must exist before loadSettings, which writes straight into them, so it comes last.
PluginTextureExportDialog::PluginTextureExportDialog(const QString& styleSheet)
    : PluginMenuDialog(styleSheet, QString())
{
    m_quality = new PluginSliderInt(QStringLiteral("Quality"), 0, 100);
    m_flipU = new PluginCheckBox(QStringLiteral("Flip U"));
    m_flipV = new PluginCheckBox(QStringLiteral("Flip V"));
    m_useAlpha = new PluginCheckBox(QStringLiteral("Use Alpha"));
    m_useAlpha->setProperty("full2", true);
    m_export = new PluginButton(QStringLiteral("Export"));
    m_export->setProperty("full2", true);

    contentLayout()->addWidget(m_quality);
    auto* flips = new QHBoxLayout;
    flips->addWidget(m_flipU);
    flips->addWidget(m_flipV);
    contentLayout()->addLayout(flips);
    contentLayout()->addWidget(m_useAlpha);
    contentLayout()->addWidget(m_export);

    connect(m_export, &QAbstractButton::clicked, this, &PluginTextureExportDialog::onSaveImage);
    connect(this, &QDialog::accepted, this, &PluginTextureExportDialog::saveSettings);
    loadSettings();
}

int PluginTextureExportDialog::exec()
{
    setCursor(pluginCursor(PluginCursorStandard));
    return PluginMenuDialog::exec();
}

void PluginTextureExportDialog::setImage(const QImage& image)
{
    // QImage shares its pixels until one side changes them, so keeping the image here makes no
    // deep copy.
    m_image = image;
}

void PluginTextureExportDialog::loadSettings()
{
    std::unique_ptr<QSettings> settings = openInstallationSettings();
    settings->beginGroup(QLatin1String(exportGroup));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_lastFolder = readString(*settings, QStringLiteral("LastDir"), documents);
    // readString's default covers a missing entry; this covers one that is stored but empty.
    if (m_lastFolder.isEmpty())
        m_lastFolder = documents;
    // Quality defaults to 90 within 0 to 100, the same range the slider is built with; keep the
    // two in step.
    m_quality->setValue(readInt(*settings, QStringLiteral("Quality"), 90, 0, 100));
    m_flipU->setChecked(readBool(*settings, QStringLiteral("FlipU"), false));
    m_flipV->setChecked(readBool(*settings, QStringLiteral("FlipV"), false));
    m_useAlpha->setChecked(readBool(*settings, QStringLiteral("Alpha"), true));
    settings->endGroup();
}

// Uses the same group and keys as loadSettings; a key changed in one place only would make that
// option fall back to its default.
void PluginTextureExportDialog::saveSettings()
{
    std::unique_ptr<QSettings> settings = openInstallationSettings();
    settings->beginGroup(QLatin1String(exportGroup));
    settings->setValue(QStringLiteral("LastDir"), m_lastFolder);
    settings->setValue(QStringLiteral("Quality"), m_quality->value());
    settings->setValue(QStringLiteral("FlipU"), m_flipU->isChecked());
    settings->setValue(QStringLiteral("FlipV"), m_flipV->isChecked());
    settings->setValue(QStringLiteral("Alpha"), m_useAlpha->isChecked());
    settings->endGroup();
    // Writes to the store at once instead of leaving it to a later moment.
    settings->sync();
}

// Works from the untouched m_image on every call, so flips never add up across exports. Both flips
// together turn the image by 180 degrees. RGB32 has no alpha channel, so every pixel is written
// opaque.
QImage PluginTextureExportDialog::outputImage() const
{
    const QImage mirrored = m_image.mirrored(m_flipU->isChecked(), m_flipV->isChecked());
    return mirrored.convertToFormat(m_useAlpha->isChecked() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void PluginTextureExportDialog::onSaveImage()
{
    if (isFullyTransparent(m_image)) {
        showCritical(QString(), QStringLiteral("Cannot save a fully transparent image as a texture!\n"));
        return;
    }
    QString filter;
    const QString chosen = askFileName(&filter);
    // A null string means the user cancelled; folder and settings then stay as they were.
    if (chosen.isNull())
        return;
    // Stored before the question about replacing a file, so the folder is remembered even if the
    // user then declines or the write fails.
    m_lastFolder = QFileInfo(chosen).absoluteDir().absolutePath();
    saveSettings();
    // The suffix is settled first because it decides both which existing file is asked about and
    // the format writeImage uses: "rock" with the TIFF filter becomes "rock.tif".
    const QString path = confirmSavePath(this, chosen, filterSuffix(filter), isImageSuffix);
    if (path.isEmpty())
        return;
    QString reason;
    if (!writeImage(outputImage(), path, m_quality->value(), &reason))
        showCritical(QStringLiteral("Cannot save texture file!"), path + QLatin1Char('\n') + reason);
}

QString PluginTextureExportDialog::askFileName(QString* filter)
{
    // The question about replacing a file comes once the suffix is in place.
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save Image"), nearestExistingFolder(m_lastFolder),
                                        QLatin1String(imageFilters), filter, QFileDialog::DontConfirmOverwrite);
}

void PluginTextureExportDialog::showCritical(const QString& text, const QString& informativeText)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    // The box has no parent and so inherits no style sheet; the dialog's own is handed over
    // explicitly.
    box.setStyleSheet(styleSheet());
    box.setText(text);
    box.setInformativeText(informativeText);
    box.exec();
}

} // namespace VelmPlugin
