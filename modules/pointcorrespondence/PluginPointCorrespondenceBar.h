#pragma once
// The top bar of the point-correspondence page. Per side (0 base mesh on the
// left, 1 scan on the right): Load, Save and Reset of that side's points and
// the side's symmetry choice (mirror across X, Y or Z, or topological
// "Posable Symmetry"; clicking the checked choice again turns symmetry off).
// At the right end the "Sync Views" switch, remembered between runs.
//
// The bar runs the file dialogs and shows the error text that the page's
// answer to openSelectedPoints / saveSelectedPoints returns (empty on
// success); these two signals need exactly one direct connection. The
// dialogs and the error box open over the bar's window, not the bar: the
// style sheet frames every frame inside a top bar, and they would take it.
//
// Ownership: the controls are children of the bar, except the two invisible
// "none" buttons, which the bar deletes itself. GUI thread only. Settings:
// "syncViewIsChecked" (per-installation store, read at construction, written
// at every change) and "pointsPath" (native store; the folder of the last
// chosen points file, starting at "defaultFilesPath").

#include "kit/PluginTopBar.h"

#include <QString>

class QAbstractButton;

namespace VelmPlugin {

class HButtonGroup;
class PluginButton;
class PluginCheckBox;

class PluginPointCorrespondenceBar : public PluginTopBar
{
    Q_OBJECT

public:
    explicit PluginPointCorrespondenceBar(QWidget* parent = nullptr);
    ~PluginPointCorrespondenceBar() override;

    bool isSyncViewChecked() const;

public slots:
    // Turns the side's symmetry choice back to none (reports mode 0 unless it
    // was none already).
    void onSymmetryReset(int side);

signals:
    void syncView(bool isSync);
    QString openSelectedPoints(QString path, int side);
    QString saveSelectedPoints(QString path, int side);
    void resetSelectedPoints(int side);
    void symmetryModeChanged(int mode, int side);
    void symmetryAxisChanged(int axis, int side);

private:
    QLayout* buildSide(int side);
    void openPointsDialog(int side, bool save);
    void showError(const QString& error);

    PluginCheckBox* m_syncViews = nullptr;
    HButtonGroup* m_symmetryGroups[2] = {nullptr, nullptr};
    PluginButton* m_noSymmetry[2] = {nullptr, nullptr};
};

} // namespace VelmPlugin
