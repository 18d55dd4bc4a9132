#pragma once
// The title bar of the frameless main window: the title area (drag to move the
// window, reported through moveMainWindow) and the minimise, maximise and close
// buttons. Close ends the application's event loop with exit code 0, exactly like
// Cancel: nothing is written. Maximise toggles between maximised and the plain
// state (a minimised or full-screen window is restored). The main window gives
// the header the object name "titlebar" and moves itself on moveMainWindow.
//
// GUI thread only.

#include <QFrame>
#include <QPoint>

namespace VelmPlugin {

class WindowHeaderButtons;
class WindowHeaderTitle;

class WindowHeader : public QFrame
{
    Q_OBJECT

public:
    explicit WindowHeader(QWidget* mainWindow);

    WindowHeaderTitle* titleArea() const { return m_title; }
    WindowHeaderButtons* buttons() const { return m_buttons; }

signals:
    void moveMainWindow(QPoint position);

public slots:
    void windowClose();
    void windowMinimize();
    void windowMaximize();

protected slots:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_mainWindow = nullptr;
    WindowHeaderTitle* m_title = nullptr;
    WindowHeaderButtons* m_buttons = nullptr;
};

} // namespace VelmPlugin
