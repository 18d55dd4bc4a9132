/*
 * Builds the bar's row and links the selection both ways: index changes of the combo box go out as
 * comboBoxIndexChanged, whether they come from the user or from setCurrentIndex, while filling the
 * list through setComponentCount stays silent.
 */
#include "modules/components/PluginComponentsBar.h"

#include "services/uiscale/PluginCursor.h"
#include "services/uiscale/UiScale.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace VelmPlugin {

PluginComponentsBar::PluginComponentsBar(QWidget* parent) : PluginTopBar(parent)
{
    m_label = new QLabel(QStringLiteral("Disconnected Components: "));
    m_comboBox = new QComboBox;
    m_comboBox->setCursor(pluginCursor(PluginCursorStandard));
    // The list opens in a popup window of its own, which does not inherit the box's cursor.
    m_comboBox->view()->setCursor(pluginCursor(PluginCursorStandard));
    m_comboBox->setStatusTip(QStringLiteral("Press to open drop-down list or use mouse wheel to select component"));
    connect(m_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PluginComponentsBar::comboBoxIndexChanged);

    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignLeft);
    row->setSpacing(dpiScale(2));
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    row->addWidget(m_comboBox);
    m_layout->addLayout(row);
}

void PluginComponentsBar::setComponentCount(int n)
{
    // Inserting into an empty combo box already moves its index from -1 to 0, so the block has to
    // start before the loop and not just before setCurrentIndex.
    const QSignalBlocker blocker(m_comboBox);
    for (int i = 1; i <= n; ++i)
        m_comboBox->addItem(QStringLiteral("Component %1").arg(i));
    m_comboBox->setCurrentIndex(0);
}

void PluginComponentsBar::setCurrentIndex(int index)
{
    m_comboBox->setCurrentIndex(index);
}

int PluginComponentsBar::currentIndex() const
{
    return m_comboBox->currentIndex();
}

void PluginComponentsBar::setLocked(bool locked)
{
    m_comboBox->setEnabled(!locked);
}

} // namespace VelmPlugin
