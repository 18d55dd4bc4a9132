#pragma once
// The toggle of bars and dialogs: a checkable tool button without keyboard focus
// and with the plug-in's arrow cursor; checked, the style sheet paints it orange.
//
// GUI thread only.

#include <QToolButton>

namespace VelmPlugin {

class PluginCheckBox : public QToolButton
{
    Q_OBJECT

public:
    explicit PluginCheckBox(const QString& text, QWidget* parent = nullptr);
};

} // namespace VelmPlugin
