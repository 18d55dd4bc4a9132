#pragma once
// Top bar of the component-selection page: "Disconnected Components: " and a
// drop-down list with one entry per component, numbered from 1 for the user
// while the indices stay 0-based. The list's own wheel handling changes the
// selection as well.
//
// GUI thread only.

#include "kit/PluginTopBar.h"

class QComboBox;
class QLabel;

namespace VelmPlugin {

class PluginComponentsBar : public PluginTopBar
{
    Q_OBJECT

public:
    explicit PluginComponentsBar(QWidget* parent = nullptr);

    // Appends n entries "Component 1" .. "Component n" and selects the first,
    // without reporting it.
    void setComponentCount(int n);
    void setCurrentIndex(int index);
    int currentIndex() const;
    // Present for completeness; nothing calls it.
    void setLocked(bool locked);

    QComboBox* comboBox() const { return m_comboBox; }

signals:
    void comboBoxIndexChanged(int index);

private:
    QLabel* m_label = nullptr;
    QComboBox* m_comboBox = nullptr;
};

} // namespace VelmPlugin
