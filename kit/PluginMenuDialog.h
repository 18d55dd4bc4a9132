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
// A press beside the visible frame that closes the dialog goes no further, as
// with Qt's own pop-ups: the button that opened it never sees it, so its release
// does not open the dialog again.
//
// Where the window system cannot show translucent windows (X11 without a
// compositing manager, which would draw the band and the see-through frame as an
// opaque black rectangle over whatever lies beside the dialog), the dialog is
// opaque instead: no band is drawn, the frame is a plain one of its own, and it
// opens with its corner on the point. The band still counts where it would lie:
// the mouse may cross it (to the button that opened the dialog, say), and once
// the mouse has been in the dialog or its band, the dialog is accepted when the
// mouse is beyond both, whether or not it entered the dialog itself. So that a
// press over the band reaches it rather than the window below (which the dialog
// blocks, so the press would be lost), a dialog run with exec() holds the mouse
// from the moment it shows: taking hold only once the mouse had left the window
// came too late for a click that followed the move at once. Its controls get the
// mouse as usual while it is over them. A press beyond the band, which such a
// hold also brings to the dialog, closes it as leaving does and then goes on to
// what lies under the mouse, as with Qt's own pop-ups, so that click is not lost.
//
// A window the dialog opens (a file dialog, a message) blocks it: meanwhile the
// dialog lets go of the mouse and stays open wherever the mouse goes; once that
// window has closed, the dialog closes on leaving only after the mouse has been
// back in it (or its band), so clicking a message's OK beside the dialog leaves
// it open, as closing the message with Return does.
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
    // Whether the dialog holds the mouse now, so that every press reaches it
    // (an opaque dialog that shows and is the modal window in front).
    bool holdsMouse() const { return m_holdingMouse; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    QString title() const;
    void setTitle(const QString& title);

    // Runs the dialog modally. A dialog that held the mouse when it closed then takes
    // the presses the window system had already handed to it (a click that followed
    // the move beyond the band at once) and passes them on, before it is gone.
    int exec() override;

protected:
    bool event(QEvent* event) override;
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
    // Whether a press or move at `global` lies beyond the band, where it closes the dialog.
    bool beyondBand(const QPoint& global) const;
    // Whether no other modal window (one the dialog opened) is in front of it.
    bool inFront() const;
    // An opaque dialog holds the mouse while it shows and is in front; lets it go otherwise.
    void updateMouseHold();
    // Where the mouse is now: in the band it arms the dialog, beyond it (once armed)
    // it accepts the dialog.
    void followMouse(const QPoint& global);
    // Hands a press that closed the dialog on to the window under it.
    void passPressOn(QMouseEvent* event);

    QVBoxLayout* m_contentLayout = nullptr;
    QLabel* m_titleLabel = nullptr;
    // The frame whose padding is the band; nothing else lies on the band.
    QFrame* m_bandFrame = nullptr;
    bool m_translucent = true;
    // An opaque dialog watches the mouse, which need not have entered it.
    QTimer m_mouseWatch;
    // The mouse has been in the dialog or its band since the dialog showed, or since
    // the last window it opened closed: only then does leaving accept it.
    bool m_mouseInBand = true;
    bool m_holdingMouse = false;
    bool m_heldWhenClosed = false;
};

} // namespace VelmPlugin
