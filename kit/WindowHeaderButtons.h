#pragma once
// The minimise, maximise and close buttons of the frameless main window's title
// bar. They only report clicks; WindowHeader acts on them.
//
// GUI thread only.

#include <QFrame>

namespace VelmPlugin {

class PluginButton;

class WindowHeaderButtons : public QFrame
{
    Q_OBJECT

public:
    explicit WindowHeaderButtons(QWidget* parent = nullptr);

    // Whether the mouse is over one of the three buttons; nothing calls it yet.
    bool underMouseAny() const;

    PluginButton* minimizeButton() const { return m_minimize; }
    PluginButton* maximizeButton() const { return m_maximize; }
    PluginButton* closeButton() const { return m_close; }

signals:
    void toClose();
    void toMinimize();
    void toMaximize();

private:
    PluginButton* m_minimize = nullptr;
    PluginButton* m_maximize = nullptr;
    PluginButton* m_close = nullptr;
};

} // namespace VelmPlugin
