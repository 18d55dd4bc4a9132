#pragma once
// The plain button of every bar and dialog: a tool button that never takes the
// keyboard focus and shows the plug-in's arrow cursor, greyed while it is disabled.
// Its look comes from the application style sheet.
//
// GUI thread only.

#include <QToolButton>

namespace VelmPlugin {

class PluginButton : public QToolButton
{
    Q_OBJECT

public:
    explicit PluginButton(const QString& text, QWidget* parent = nullptr);

protected:
    void enterEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateCursor();
};

} // namespace VelmPlugin
