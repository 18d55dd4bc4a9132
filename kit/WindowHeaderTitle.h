#pragma once
// The title area of the frameless main window, by which the user drags the
// window: a left-button drag reports the window's new top-left corner through
// moveMainWindow (the window moves itself). While the window is maximised the
// area ignores presses and moves and shows the disabled arrow cursor; a double
// click does nothing.
//
// GUI thread only.

#include <QFrame>
#include <QPoint>

class QLabel;

namespace VelmPlugin {

class WindowHeaderTitle : public QFrame
{
    Q_OBJECT

public:
    WindowHeaderTitle(const QString& firstText, QWidget* mainWindow);

    QString text() const;
    // Replace one of the two texts and show "first second"; nothing calls them yet.
    void setFirstText(const QString& text);
    void setSecondText(const QString& text);

signals:
    void moveMainWindow(QPoint position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    bool mainWindowMaximized() const;

    QWidget* m_mainWindow = nullptr;
    QLabel* m_label = nullptr;
    QString m_firstText;
    QString m_secondText;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace VelmPlugin
