#pragma once
// Base of the pages' top bars: a frame marked with the dynamic property
// "PluginTopBar" (the style sheet selects top bars by it) holding a vertical
// layout to which subclasses add their rows (widgets or horizontal layouts).
//
// GUI thread only.

#include <QFrame>

class QVBoxLayout;

namespace VelmPlugin {

class PluginTopBar : public QFrame
{
    Q_OBJECT

public:
    explicit PluginTopBar(QWidget* parent = nullptr);

protected:
    QVBoxLayout* m_layout = nullptr;
};

} // namespace VelmPlugin
