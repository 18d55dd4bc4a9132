#pragma once
// The top bar of the wrapping page: "Start Wrapping", "Preferences" (opens
// the parameter dialog next to the button) and the two check buttons "Rigid
// Alignment" and "Match Scale" that turn the alignment of the base mesh onto
// the scan on and off. The page view relays its signals to the controller and
// enables the two check buttons together (setAlignmentEnabled); the
// controller enables or disables the whole bar. Check states change only by
// the user.
//
// GUI thread only.

#include "kit/PluginTopBar.h"

#include <QPoint>

namespace VelmPlugin {

class PluginCheckBox;

class PluginWrappingBar : public PluginTopBar
{
    Q_OBJECT

public:
    explicit PluginWrappingBar(QWidget* parent = nullptr);

    bool isRigidChecked() const;
    bool isScaleChecked() const;
    // Both check buttons together; disabling keeps their checked state.
    void setAlignmentEnabled(bool enabled);

public slots:
    void onOpenPresetClick();

signals:
    void openPresetDialog(QPoint dialogPos);
    void rigidChecked(bool isChecked);
    void scaleChecked(bool isChecked);
    void zuveComputePressed();

private:
    PluginCheckBox* m_rigid = nullptr;
    PluginCheckBox* m_scale = nullptr;
};

} // namespace VelmPlugin
