/*
 * Edits one private copy of the wrapping parameters through sliders, with a reset to defaults and
 * loading and saving of .ini files. Copy and sliders are kept equal in both directions: readBack()
 * follows each edit, refresh() follows each replacement of the copy. The folder of the last file
 * that was read or written successfully is stored and used for the next file dialog.
 */
#include "modules/wrapping/PluginWrappingSettingsDialog2.h"

#include "kit/FileDialogs.h"
#include "kit/PluginButton.h"
#include "kit/PluginSettings.h"
#include "modules/wrapping/WrappingParameterFile.h"
#include "modules/wrapping/WrappingParameterSliders.h"
#include "services/uiscale/PluginCursor.h"
#include "services/uiscale/UiScale.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>
#include <QVariant>

namespace VelmPlugin {

namespace {

const char* const kSettingsPathKey = "wrappingSettingsPath";

// Falls back in two steps: the folder remembered for these files, then the general default folder,
// then an empty string.
QString settingsFolder()
{
    QSettings native;
    const QString fallback = readString(native, QStringLiteral("defaultFilesPath"), QString());
    return readString(native, QLatin1String(kSettingsPathKey), fallback);
}

// absolutePath() drops the file name, so "/data/sets/a.ini" is stored as "/data/sets", with
// symbolic links resolved. canonicalFilePath() gives an empty string for a folder that does not
// exist, so this is called only after the file was read or written.
void rememberSettingsFolder(const QString& chosenFile)
{
    QSettings().setValue(QLatin1String(kSettingsPathKey),
                         QFileInfo(QFileInfo(chosenFile).absolutePath()).canonicalFilePath());
}

} // namespace

// The title argument is ignored; a caller sets the title with setTitle().
PluginWrappingSettingsDialog2::PluginWrappingSettingsDialog2(const Wrapping::WrappingParameters& parameters,
                                                             const QString& /*title*/, const QString& styleSheet)
    : PluginMenuDialog(styleSheet, QString()), m_parameters(parameters)
{
    auto* reset = new PluginButton(tr("Reset To Default"));
    reset->setProperty("full2", true);
    connect(reset, &QAbstractButton::clicked, this, &PluginWrappingSettingsDialog2::onReset);

    auto* load = new PluginButton(tr("Load"));
    auto* save = new PluginButton(tr("Save"));
    connect(load, &QAbstractButton::clicked, this, &PluginWrappingSettingsDialog2::onLoad);
    connect(save, &QAbstractButton::clicked, this, &PluginWrappingSettingsDialog2::onSave);
    auto* fileRow = new QHBoxLayout;
    fileRow->setAlignment(Qt::AlignLeft);
    fileRow->setSpacing(dpiScale(2));
    fileRow->setContentsMargins(0, 0, 0, 0);
    fileRow->addWidget(load);
    fileRow->addWidget(save);

    m_sliders = std::make_unique<WrappingParameterSliders>([](const char* caption) { return tr(caption); });
    m_sliders->onEdited(this, [this] { readBack(); });
    m_sliders->slider(0)->setFocus();

    QVBoxLayout* content = contentLayout();
    content->insertWidget(0, reset);
    content->insertLayout(1, fileRow);
    m_sliders->placeVisible(content, 2);
    refresh();
}

PluginWrappingSettingsDialog2::~PluginWrappingSettingsDialog2() = default;

QWidget* PluginWrappingSettingsDialog2::slider(int index) const
{
    return m_sliders->slider(index);
}

int PluginWrappingSettingsDialog2::exec()
{
    m_sliders->slider(0)->setFocus(Qt::OtherFocusReason);
    setCursor(pluginCursor(PluginCursorStandard));
    return PluginMenuDialog::exec();
}

void PluginWrappingSettingsDialog2::refresh()
{
    m_sliders->show(m_parameters);
}

// Reads onto the present copy, so a parameter that no slider carries keeps its loaded or given
// value.
void PluginWrappingSettingsDialog2::readBack()
{
    m_sliders->read(m_parameters);
}

// Replaces the whole set, including parameters that no visible slider shows.
void PluginWrappingSettingsDialog2::onReset()
{
    m_parameters = Wrapping::WrappingParameters();
    refresh();
}

// A load takes effect completely or not at all: after a failed read the copy, the sliders and the
// remembered folder stay as they were. An empty path means that no file was chosen, and nothing
// happens.
void PluginWrappingSettingsDialog2::onLoad()
{
    const QString path =
        askForFileToOpen(this, tr("Open Wrapping Settings File"), settingsFolder(), tr("Files (*.ini)"));
    if (!path.isEmpty()) {
        const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
        if (read.ok) {
            m_parameters = read.parameters;
            refresh();
            rememberSettingsFolder(path);
        } else {
            showFileProblem(read.error);
        }
    }
}

// Writes m_parameters and not the sliders, which relies on readBack() having run after each edit.
// The file gets the values as edited so far, whether or not the dialog is accepted later.
void PluginWrappingSettingsDialog2::onSave()
{
    const QString path =
        askForFileToSave(this, tr("Save Wrapping Settings File"), settingsFolder(), tr("Files (*.ini)"), "ini");
    if (!path.isEmpty()) {
        QString error;
        if (Wrapping::writeWrappingParameterFile(path, m_parameters, &error))
            rememberSettingsFolder(path);
        else
            showFileProblem(error);
    }
}

void PluginWrappingSettingsDialog2::showFileProblem(const QString& message)
{
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), message);
}

} // namespace VelmPlugin
