#pragma once
// The menu dialog that saves the current texture to a file of the user's choice
// (PNG, TIFF, BMP or JPEG, by the file name's suffix): a quality slider (0-100,
// handed to the image writer), "Flip U" and "Flip V" (mirror horizontally and
// vertically), "Use Alpha" (keep the alpha channel, or write opaque) and "Export",
// which asks for the file and writes it. An image without any opaque pixel is
// refused. The file is written to a temporary file and renamed over the target
// only when complete, so a failed export never damages an existing file.
//
// The file dialog starts in the last folder, or in the nearest folder above it that
// still exists (a new home has no documents folder; a remembered folder may have
// been removed), with no name filled in. A name without an image suffix gets the
// suffix of the chosen filter (".png" for the first); when a file of that name
// exists, the user is asked before it is replaced. A failed export names the file
// and says why: the folder cannot be written, the format has no writer, or the
// system's reason.
//
// The options and the last folder are kept in the group "textureExportSettings"
// of the per-installation store: read at construction (checked: a damaged value
// gives its default), written after every export and when the dialog is accepted
// (the mouse leaving it); Escape rejects it without writing.
//
// Created on the opener's stack for one exec(); GUI thread only.

#include "kit/PluginMenuDialog.h"

#include <QImage>

namespace VelmPlugin {

class PluginButton;
class PluginCheckBox;
class PluginSliderInt;

class PluginTextureExportDialog : public PluginMenuDialog
{
    Q_OBJECT

public:
    explicit PluginTextureExportDialog(const QString& styleSheet);

    int exec() override;
    void setImage(const QImage& image);

    PluginSliderInt* qualitySlider() const { return m_quality; }
    PluginCheckBox* flipUBox() const { return m_flipU; }
    PluginCheckBox* flipVBox() const { return m_flipV; }
    PluginCheckBox* useAlphaBox() const { return m_useAlpha; }
    PluginButton* exportButton() const { return m_export; }
    QString lastFolder() const { return m_lastFolder; }

    // The image as it would be written with the current options.
    QImage outputImage() const;

public slots:
    void loadSettings();
    void saveSettings();
    void onSaveImage();

protected:
    // The file dialog: the path as the user chose it and, in `filter`, the name filter
    // chosen with it; a null string when the user cancels.
    virtual QString askFileName(QString* filter);
    // A modal critical message box with the dialog's style sheet.
    virtual void showCritical(const QString& text, const QString& informativeText);

private:
    PluginSliderInt* m_quality = nullptr;
    PluginCheckBox* m_flipU = nullptr;
    PluginCheckBox* m_flipV = nullptr;
    PluginCheckBox* m_useAlpha = nullptr;
    PluginButton* m_export = nullptr;
    QImage m_image;
    QString m_lastFolder;
};

} // namespace VelmPlugin
