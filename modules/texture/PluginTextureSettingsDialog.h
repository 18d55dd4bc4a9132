#pragma once
// The "Output Image Settings" menu dialog of the texture page: output width
// and height (with the size presets 1024, 2048, 4096 and 8192 for both), the
// scan ray limit ("Limit Distance", "Distance") and the UV tile offsets. Every
// edit updates the dialog's record and reports the offsets (offsetUpdate), so
// the 2D view can follow them while the dialog is open. Shows the stored
// values when built; stores its values when accepted (the mouse leaving it);
// Escape rejects it and stores nothing.
//
// Created on the opener's stack for one exec(); GUI thread only.

#include "kit/PluginMenuDialog.h"
#include "modules/texture/TextureTransferSettings.h"

#include <QList>

namespace VelmPlugin {

class PluginButton;
class PluginCheckBox;
class PluginSliderFloat;
class PluginSliderInt;

class PluginTextureSettingsDialog : public PluginMenuDialog
{
    Q_OBJECT

public:
    explicit PluginTextureSettingsDialog(const QString& styleSheet);

    int exec() override;
    TextureTransferSettings settings() const { return m_settings; }

    PluginSliderInt* widthSlider() const { return m_width; }
    PluginSliderInt* heightSlider() const { return m_height; }
    PluginCheckBox* limitDistanceBox() const { return m_limitDistance; }
    PluginSliderFloat* distanceSlider() const { return m_distance; }
    PluginSliderInt* uOffsetSlider() const { return m_uOffset; }
    PluginSliderInt* vOffsetSlider() const { return m_vOffset; }
    QList<PluginButton*> sizeButtons() const { return m_sizeButtons; }

public slots:
    void updateSettings();
    void loadSettings();
    void saveSettings();

signals:
    void offsetUpdate(int u, int v);

private:
    void onSizePreset();
    TextureTransferSettings controlValues() const;

    TextureTransferSettings m_settings;
    PluginSliderInt* m_width = nullptr;
    PluginSliderInt* m_height = nullptr;
    PluginCheckBox* m_limitDistance = nullptr;
    PluginSliderFloat* m_distance = nullptr;
    PluginSliderInt* m_uOffset = nullptr;
    PluginSliderInt* m_vOffset = nullptr;
    QList<PluginButton*> m_sizeButtons;
};

} // namespace VelmPlugin
