#pragma once
// Base of the settings dialogs: a frameless, translucent pop-up that behaves like
// a menu of the host. The opener moves it to a point next to the mouse and runs
// it with exec(); on showing it shifts up and left by the nearly invisible band
// the style sheet puts around its visible frame, so the frame's corner lands on
// that point and the mouse is inside. Moving the mouse out of the dialog (band
// included) accepts it - an edit that has the focus then commits its text - and
// so does a press beside the visible frame, such as a second click on the button
// that opened it. Escape rejects it wherever the focus is in it (the sliders keep
// every other key). Openers store settings on accepted().
//
// The press that closes the dialog goes no further, as with Qt's own pop-ups: the
// button that opened it never sees it, so its release does not open the dialog
// again.
//
// Where the window system cannot show translucent windows (X11 without a
// compositing manager, which would draw the band and the see-through frame as an
// opaque black rectangle over whatever lies beside the dialog), the dialog is
// opaque instead: no band is drawn, the frame is a plain one of its own, and it
// opens with its corner on the point. The band still counts where it would lie:
// the mouse may cross it (to the button that opened the dialog, say), and once
// the mouse has been in the dialog or its band, the dialog is accepted when the
// mouse is beyond both, whether or not it entered the dialog itself. While the
// mouse is over the band outside the window, a dialog run with exec() holds the
// mouse, so that a press there reaches the dialog rather than the window below,
// which the dialog blocks; back over the dialog, its controls have the mouse again.
//
// Widget tree (object names are the style sheet's hooks): the dialog holds the
// frame "margin", which holds "outerFrame", which holds "dialogTitle" (the title
// label) above "innerFrame" (the content layout that subclasses fill).
//
// Created without a parent; GUI thread only.

#include <QDialog>
#include <QRect>
#include <QTimer>

class QFrame;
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
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Whether a press at `pos` (the dialog's coordinates) lies beside the visible
    // frame: outside the window, or on the band of a translucent dialog.
    bool besideFrame(const QPoint& pos) const;
    // Holds the mouse while it is over the band outside an opaque dialog's window and
    // the dialog is the modal window in front; lets it go otherwise.
    void holdMouseOverBand(const QPoint& mouse);

    QVBoxLayout* m_contentLayout = nullptr;
    QLabel* m_titleLabel = nullptr;
    // The frame whose padding is the band; nothing else lies on the band.
    QFrame* m_bandFrame = nullptr;
    bool m_translucent = true;
    // An opaque dialog watches the mouse, which need not have entered it.
    QTimer m_mouseWatch;
    bool m_mouseInBand = false;
};

} // namespace VelmPlugin
