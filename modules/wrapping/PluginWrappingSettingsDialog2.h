#pragma once
// The "Preferences" pop-up of the wrapping page: one labelled slider per
// wrapping parameter of the table in WrappingParameterFile.h (eleven shown;
// "Dp Initial" and "Dp Final" exist, hold their values and take part in every
// reset, load and read-back, but are never shown), "Reset To Default", and
// "Load"/"Save" of a parameter file chosen by the user. The dialog edits a
// copy; the opener takes parameters() when it is accepted (applyOnAccept).
//
// File problems (a missing, unreadable, damaged or group-less file, a value
// that is not a number, a save that fails) show a message over the dialog
// and leave the edited values as they were. The folder of the last file used
// is kept in the native store's "wrappingSettingsPath" (falling back to
// "defaultFilesPath").
//
// Created without a parent by its opener; GUI thread only.

#include "kit/PluginMenuDialog.h"
#include "wrapping/WrappingParameters.h"

#include <memory>

namespace VelmPlugin {

class WrappingParameterSliders;

class PluginWrappingSettingsDialog2 : public PluginMenuDialog
{
    Q_OBJECT

public:
    // title is not used: the opener sets the title.
    PluginWrappingSettingsDialog2(const Wrapping::WrappingParameters& parameters, const QString& title,
                                  const QString& styleSheet);
    ~PluginWrappingSettingsDialog2() override;

    Wrapping::WrappingParameters parameters() const { return m_parameters; }
    // The slider of field `index` of the parameter table (0 to 12), for inspection.
    QWidget* slider(int index) const;

public slots:
    int exec() override;

private slots:
    void onReset();
    void onLoad();
    void onSave();

private:
    // Every slider shows its field of the copy.
    void refresh();
    // Every field takes its slider's value.
    void readBack();
    void showFileProblem(const QString& message);

    Wrapping::WrappingParameters m_parameters;
    std::unique_ptr<WrappingParameterSliders> m_sliders;
};

} // namespace VelmPlugin
