/*
 * Builds two equal halves of controls, one per mesh, and turns clicks into signals that carry the
 * side number. Symmetry buttons report through toggled, so a click, a reset and the switching off
 * of a checked button all take the same path. Loading and saving run a file dialog first, then
 * emit a signal whose returned text decides whether an error box appears. Two settings outlast the
 * bar: the state of the view switch and the folder of the last chosen file.
 */
#include "modules/pointcorrespondence/PluginPointCorrespondenceBar.h"

#include "kit/FileDialogs.h"
#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginSettings.h"
#include "modules/pointcorrespondence/HButtonGroup.h"
#include "services/uiscale/UiScale.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>

#include <memory>

namespace VelmPlugin {

namespace {

const char* const kSyncViewKey = "syncViewIsChecked";
const char* const kPointsPathKey = "pointsPath";

// The folder the points dialogs start in.
QString pointsFolder()
{
    // The last used folder wins, then the default files folder, then an empty string.
    QSettings native;
    const QString fallback = readString(native, QStringLiteral("defaultFilesPath"), QString());
    return readString(native, QLatin1String(kPointsPathKey), fallback);
}

void rememberPointsFolder(const QString& chosenFile)
{
    // For /work/a/points.txt this stores /work/a, with symbolic links resolved. canonicalFilePath
    // gives an empty string when the folder does not exist.
    const QString folder = QFileInfo(QFileInfo(chosenFile).absolutePath()).canonicalFilePath();
    QSettings().setValue(QLatin1String(kPointsPathKey), folder);
}

PluginButton* makeButton(const QString& text, const QString& statusTip)
{
    auto* button = new PluginButton(text);
    button->setStatusTip(statusTip);
    return button;
}

} // namespace

PluginPointCorrespondenceBar::PluginPointCorrespondenceBar(QWidget* parent) : PluginTopBar(parent)
{
    m_syncViews = new PluginCheckBox(tr("Sync Views"));
    m_syncViews->setStatusTip(tr("Synchronize views"));
    // Set before the connections below, so restoring the state neither writes the setting back nor
    // emits syncView; the starting state has to be read with isSyncViewChecked.
    m_syncViews->setChecked(readBool(*openInstallationSettings(), QLatin1String(kSyncViewKey), false));
    // Stored at the change: a run may end without taking its pages down.
    connect(m_syncViews, &QAbstractButton::toggled, this, [](bool checked) {
        std::unique_ptr<QSettings> settings = openInstallationSettings();
        settings->setValue(QLatin1String(kSyncViewKey), checked);
        settings->sync();
    });
    // Connected after the storing handler, so the setting is already written when listeners hear
    // of the change.
    connect(m_syncViews, &QAbstractButton::toggled, this, &PluginPointCorrespondenceBar::syncView);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // Equal stretch factors keep both halves the same width. The switch must already exist here,
    // because buildSide(1) places it.
    row->addLayout(buildSide(0), 1);
    row->addLayout(buildSide(1), 1);
    m_layout->addLayout(row);
}

PluginPointCorrespondenceBar::~PluginPointCorrespondenceBar()
{
    // These two have no parent widget, and a button group does not own its buttons, so nothing
    // else would delete them.
    delete m_noSymmetry[0];
    delete m_noSymmetry[1];
}

bool PluginPointCorrespondenceBar::isSyncViewChecked() const
{
    return m_syncViews->isChecked();
}

QLayout* PluginPointCorrespondenceBar::buildSide(int side)
{
    PluginButton* load = makeButton(tr("Load"), tr("Load points from file"));
    PluginButton* save = makeButton(tr("Save"), tr("Save points to file"));
    PluginButton* reset = makeButton(tr("Reset"), tr("Reset selected points"));
    connect(load, &QAbstractButton::clicked, this, [this, side] { openPointsDialog(side, false); });
    connect(save, &QAbstractButton::clicked, this, [this, side] { openPointsDialog(side, true); });
    connect(reset, &QAbstractButton::clicked, this, [this, side] { emit resetSelectedPoints(side); });

    // Mode 1 with an axis, or mode 2; reported only when a button becomes checked.
    struct Choice
    {
        const char* text;
        const char* tip;
        int mode;
        // Sent only with mode 1; the -1 of mode 2 never leaves the bar.
        int axis;
    };
    const Choice choices[] = {
        {">X<", "X Symmetry", 1, 0},
        {">Y<", "Y Symmetry", 1, 1},
        {">Z<", "Z Symmetry", 1, 2},
        {">P<", "Posable Symmetry", 2, -1},
    };

    auto* group = new HButtonGroup(this);
    m_symmetryGroups[side] = group;
    // Outside every layout, so never visible: the group's "none" choice.
    auto* none = new PluginButton(tr("No"));
    none->setCheckable(true);
    m_noSymmetry[side] = none;
    // Must be the first button added: HButtonGroup falls back to buttons().first(), both in
    // reset() and when a checked button is clicked again.
    group->addButton(none, 0);
    connect(none, &QAbstractButton::toggled, this, [this, side](bool checked) {
        if (checked)
            emit symmetryModeChanged(0, side);
    });

    auto* left = new QHBoxLayout;
    left->setSpacing(dpiScale(2));
    left->addWidget(load);
    left->addWidget(save);
    left->addWidget(reset);
    auto* right = new QHBoxLayout;
    right->setSpacing(dpiScale(2));
    right->setContentsMargins(0, 0, 0, 0);
    int id = 1;
    for (const Choice& choice : choices) {
        PluginButton* button = makeButton(tr(choice.text), tr(choice.tip));
        button->setCheckable(true);
        button->setProperty("half", true);
        group->addButton(button, id++);
        right->addWidget(button);
        // The choice is captured by value because the array is gone when the button is clicked.
        // Going from X to Y, the X button's unchecking is ignored and the Y button reports mode 1,
        // then axis 1.
        connect(button, &QAbstractButton::toggled, this, [this, side, choice](bool checked) {
            if (!checked)
                return;
            emit symmetryModeChanged(choice.mode, side);
            if (choice.mode == 1)
                emit symmetryAxisChanged(choice.axis, side);
        });
    }
    if (side == 1)
        right->addWidget(m_syncViews);

    // Nothing here has a parent yet; the layout the caller adds this half to takes it over.
    auto* half = new QHBoxLayout;
    half->setSpacing(0);
    half->setContentsMargins(0, 0, 0, 0);
    half->addLayout(left);
    half->addStretch(1);
    half->addLayout(right);
    return half;
}

void PluginPointCorrespondenceBar::onSymmetryReset(int side)
{
    // Also guards the array index: any other side number is ignored.
    if (side == 0 || side == 1)
        m_symmetryGroups[side]->reset();
}

void PluginPointCorrespondenceBar::openPointsDialog(int side, bool save)
{
    const QString start = pointsFolder();
    const QString filter = tr("Files (*.txt)");
    const QString path = save ? askForFileToSave(window(), tr("Save File with Points"), start, filter, "txt")
                              : askForFileToOpen(window(), tr("Open File with Points"), start, filter);
    // A cancelled dialog ends here, so the remembered folder stays as it was.
    if (path.isEmpty())
        return;
    // The text comes straight from the connected slot's return value, so the file has been handled
    // when this line ends.
    const QString error = save ? emit saveSelectedPoints(path, side) : emit openSelectedPoints(path, side);
    showError(error);
    // Remembered after a failed load or save as well, so the next dialog opens where the user last
    // looked.
    rememberPointsFolder(path);
}

void PluginPointCorrespondenceBar::showError(const QString& error)
{
    if (error.isEmpty())
        return;
    QMessageBox box(window());
    box.setIcon(QMessageBox::Warning);
    box.setText(tr("An error occurred"));
    box.setInformativeText(error + QLatin1Char('\n'));
    box.exec();
}

} // namespace VelmPlugin
