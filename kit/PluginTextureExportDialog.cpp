#include "kit/PluginTextureExportDialog.h"

#include "exchange/ImageOpacity.h"
#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginSettings.h"
#include "kit/PluginSliderInt.h"
#include "services/uiscale/PluginCursor.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace VelmPlugin {

namespace {

const char* const exportGroup = "textureExportSettings";

bool writeImage(const QImage& image, const QString& path, int quality)
{
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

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
    m_image = image;
}

void PluginTextureExportDialog::loadSettings()
{
    std::unique_ptr<QSettings> settings = openInstallationSettings();
    settings->beginGroup(QLatin1String(exportGroup));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_lastFolder = readString(*settings, QStringLiteral("LastDir"), documents);
    if (m_lastFolder.isEmpty())
        m_lastFolder = documents;
    m_quality->setValue(readInt(*settings, QStringLiteral("Quality"), 90, 0, 100));
    m_flipU->setChecked(readBool(*settings, QStringLiteral("FlipU"), false));
    m_flipV->setChecked(readBool(*settings, QStringLiteral("FlipV"), false));
    m_useAlpha->setChecked(readBool(*settings, QStringLiteral("Alpha"), true));
    settings->endGroup();
}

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
    settings->sync();
}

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
    const QString path = askFileName();
    if (path.isNull())
        return;
    m_lastFolder = QFileInfo(path).absoluteDir().absolutePath();
    saveSettings();
    if (!writeImage(outputImage(), path, m_quality->value()))
        showCritical(QStringLiteral("Cannot save texture file!"), path);
}

QString PluginTextureExportDialog::askFileName()
{
    return QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Image"), m_lastFolder,
        QStringLiteral("PNG (*.png);;TIFF (*.tif);;Bitmap (*.bmp);;JPEG (*.jpg);;Image Files "
                       "(*.png *.tif *.bmp *.jpeg)"));
}

void PluginTextureExportDialog::showCritical(const QString& text, const QString& informativeText)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    box.setStyleSheet(styleSheet());
    box.setText(text);
    box.setInformativeText(informativeText);
    box.exec();
}

} // namespace VelmPlugin
