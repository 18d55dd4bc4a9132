/*
 * Lays out two buttons and two check boxes in one row and turns their clicks into the bar's own
 * signals. Three of them are connected straight to a signal; the preferences click passes through
 * a slot that adds a screen position for the dialog. Only the check boxes are kept as members,
 * because the queries and the enabling reach them later.
 */
#include "modules/wrapping/PluginWrappingBar.h"

#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "services/uiscale/UiScale.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariant>

namespace VelmPlugin {

namespace {

PluginCheckBox* makeCheckBox(const QString& text, const QString& tip, QWidget* parent)
{
    auto* box = new PluginCheckBox(text, parent);
    box->setToolTip(tip);
    box->setStatusTip(tip);
    box->setProperty("full", true);
    return box;
}

PluginButton* makeButton(const QString& text, const QString& statusTip, QWidget* parent)
{
    auto* button = new PluginButton(text, parent);
    button->setProperty("full", true);
    button->setStatusTip(statusTip);
    return button;
}

} // namespace

PluginWrappingBar::PluginWrappingBar(QWidget* parent) : PluginTopBar(parent)
{
    PluginButton* start = makeButton(tr("Start Wrapping"), tr("Start wrapping process"), this);
    connect(start, &QAbstractButton::clicked, this, &PluginWrappingBar::zuveComputePressed);
    PluginButton* preferences = makeButton(tr("Preferences"), tr("Configure wrapping parameters"), this);
    connect(preferences, &QAbstractButton::clicked, this, &PluginWrappingBar::onOpenPresetClick);

    m_rigid = makeCheckBox(tr("Rigid Alignment"),
                           tr("Finds a transformation between the basemesh and the target model based on a set of "
                              "point correspondences between them. At least 3 correspondences are required."),
                           this);
    connect(m_rigid, &QAbstractButton::toggled, this, &PluginWrappingBar::rigidChecked);
    m_scale = makeCheckBox(tr("Match Scale"),
                           tr("Fits the basemesh scale to the target model scale based on provided point "
                              "correspondences. At least 3 correspondences are required."),
                           this);
    connect(m_scale, &QAbstractButton::toggled, this, &PluginWrappingBar::scaleChecked);

    auto* row = new QHBoxLayout;
    row->setSpacing(dpiScale(2));
    row->addWidget(start);
    // Takes up the free width, which pushes the widgets added after it to the far end, away from
    // the start button.
    row->addStretch(100);
    row->addWidget(preferences);
    row->addWidget(m_rigid);
    row->addWidget(m_scale);
    row->setAlignment(Qt::AlignLeft);
    // The row is made without a parent and gets its owner here.
    m_layout->addLayout(row);
}

bool PluginWrappingBar::isRigidChecked() const
{
    return m_rigid->isChecked();
}

bool PluginWrappingBar::isScaleChecked() const
{
    return m_scale->isChecked();
}

// Enabling or disabling does not toggle a box, so neither check signal is emitted.
void PluginWrappingBar::setAlignmentEnabled(bool enabled)
{
    m_rigid->setEnabled(enabled);
    m_scale->setEnabled(enabled);
}

void PluginWrappingBar::onOpenPresetClick()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot
    // returns without emitting.
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button)
        return;
    const QRect geometry = button->geometry();
    // The button's geometry is relative to its parent, this bar, so the bar does the mapping.
    // QRect::bottom() is top + height - 1: top 4 and height 24 give 27.
    emit openPresetDialog(mapToGlobal(QPoint(geometry.left(), geometry.bottom())));
}

} // namespace VelmPlugin
