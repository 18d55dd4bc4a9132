#pragma once
// Base of the settings dialogs: a frameless, translucent pop-up that behaves like
// a menu of the host. The opener moves it to a point next to the mouse and runs
// it with exec(); on showing it shifts up and left by the nearly invisible band
// the style sheet puts around its visible frame, so the frame's corner lands on
// that point and the mouse is inside. Moving the mouse out of the dialog (band
// included) accepts it - an edit that has the focus then commits its text - and
// Escape rejects it. Openers store settings on accepted().
//
// Where the window system cannot show translucent windows (X11 without a
// compositing manager, which would draw the band and the see-through frame as an
// opaque black rectangle over whatever lies beside the dialog), the dialog is
// opaque instead: no band is drawn, the frame is a plain one of its own, and it
// opens with its corner on the point. The band still counts where it would lie:
// the mouse may cross it (to the button that opened the dialog, say), and once
// the mouse has been in the dialog or its band, the dialog is accepted when the
// mouse is beyond both, whether or not it entered the dialog itself.
//
// Widget tree (object names are the style sheet's hooks): the dialog holds the
// frame "margin", which holds "outerFrame", which holds "dialogTitle" (the title
// label) above "innerFrame" (the content layout that subclasses fill).
//
// Created without a parent; GUI thread only.

#include <QDialog>
#include <QRect>
#include <QTimer>

class QLabel;
class QVBoxLayout;

namespace VelmPlugin {

class PluginMenuDialog : public QDialog
{
    Q_OBJECT

public:
    // An empty title shows the application's display name.
    PluginMenuDialog(const QString& styleSheet, const QString& title);

    // Whether the window system shows translucent windows; asked once per process
    // unless pinned by overrideTranslucency.
    static bool translucencyAvailable();
    // Pins the answer of translucencyAvailable (1 yes, 0 no); -1 asks the window system again.
    static void overrideTranslucency(int available);

    // Whether this dialog was built translucent (with its band) or opaque.
    bool isTranslucent() const { return m_translucent; }
    // From the window's corner to the visible frame's corner: the band's width and height.
    QPoint bandOffset() const;
    // Where the mouse keeps the dialog open, in global coordinates: the window with
    // its band (an opaque dialog's band is not drawn but counts all the same).
    QRect bandArea() const;
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    QString title() const;
    void setTitle(const QString& title);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_contentLayout = nullptr;
    QLabel* m_titleLabel = nullptr;
    bool m_translucent = true;
    // An opaque dialog watches the mouse, which need not have entered it.
    QTimer m_mouseWatch;
    bool m_mouseInBand = false;
};

} // namespace VelmPlugin
