#pragma once
// The top bar of the texture page: "Project", "Extrapolate", "Preferences" and
// "Export Texture", then the scan texture's size and, once a projection has
// produced one, the output size. "Extrapolate" and "Export Texture" are
// enabled only after a projection that left at least one opaque texel
// (projectFinished(true)). The dialog buttons report the global position of
// their lower left corner, where the page opens the dialog.
//
// Owned by the page widget's layout; GUI thread only.

#include "kit/PluginTopBar.h"

#include <QPoint>
#include <QSize>

class QLabel;

namespace VelmPlugin {

class PluginButton;

class PluginTextureBar : public PluginTopBar
{
    Q_OBJECT

public:
    PluginTextureBar(QSize inputSize, QWidget* parent = nullptr);

    PluginButton* projectButton() const { return m_project; }
    PluginButton* extrapolateButton() const { return m_extrapolate; }
    PluginButton* preferencesButton() const { return m_preferences; }
    PluginButton* exportButton() const { return m_export; }
    QLabel* inputSizeLabel() const { return m_inputLabel; }
    QLabel* outputSizeLabel() const { return m_outputLabel; }
    QSize outputSize() const { return m_outputSize; }

public slots:
    void onSizeChanged(QSize newSize);
    void onProjectFinished(bool haveTexture);
    void onOpenPresetClick();
    void onOpenExportClick();

signals:
    void projectClicked();
    void extrapolateClicked();
    void projectFinished(bool isReady);
    void openSettingsDialog(QPoint dialogPos);
    void openExportDialog(QPoint dialogPos);

private:
    QPoint lowerLeftOf(QObject* button) const;

    QSize m_inputSize;
    QSize m_outputSize = QSize(-1, -1);
    PluginButton* m_project = nullptr;
    PluginButton* m_extrapolate = nullptr;
    PluginButton* m_preferences = nullptr;
    PluginButton* m_export = nullptr;
    QLabel* m_inputLabel = nullptr;
    QLabel* m_outputLabel = nullptr;
};

} // namespace VelmPlugin
