#pragma once
// Base of the settings dialogs: a frameless, translucent pop-up that behaves like
// a menu of the host. The opener moves it to a point next to the mouse and runs
// it with exec(); on showing it shifts up and left by the nearly invisible band
// the style sheet puts around its visible frame, so the frame's corner lands on
// that point and the mouse is inside. Moving the mouse beyond the dialog and its
// band accepts it, and so does a press beside the visible frame, such as a second
// click on the button that opened it. Escape rejects it wherever the focus is in
// it (the sliders keep every other key). A press beside the visible frame that
// closes the dialog within its band goes no further, as with Qt's own pop-ups: the
// button that opened it never sees it, so its release does not open it again.
//
// Whatever accepts the dialog, an edit that has the focus commits its text first,
// and then accepted() is emitted, inside accept() itself: before the dialog or the
// application handles any further event, such as the press that closed it or input
// that queued behind the move. Openers therefore put the dialog's values in force
// with applyOnAccept(), never after exec() returns; a press that goes on to another
// button (see below) then acts with those values, however soon it followed the move.
//
// Where the window system cannot show translucent windows (X11 without a
// compositing manager, which would draw the band and the see-through frame as an
// opaque black rectangle over whatever lies beside the dialog), the dialog is
// opaque instead: no band is drawn, the frame is a plain one of its own, and it
// opens with its corner on the point. Only the drawing differs: what the dialog
// does with the mouse is the same on both looks. The band counts where it lies,
// drawn or not: the mouse may cross it (to the button that opened the dialog,
// say), and once the mouse has been in the dialog or its band, the dialog is
// accepted when the mouse is beyond both, whether or not it entered the dialog
// itself. The dialog holds the mouse (an X pointer grab) from the moment it shows,
// so that every press reaches it rather than the window below, which the dialog
// blocks and where the press would be lost: a press over the band, one that
// follows the move beyond the band at once, one beyond the band while the dialog
// is not armed. Its controls get the mouse as usual while it is over them. A
// press beyond the band closes it as leaving does and then goes on, once, to what
// lies under the mouse, as with Qt's own pop-ups, so that click is not lost.
//
// While a mouse button pressed in the dialog is held (a slider's handle dragged),
// the dialog stays open wherever the mouse goes; the release decides, once the
// control under the press has taken it (a slider takes its value then): beyond
// the band the dialog closes as leaving closes it, else it stays open.
//
// A window the dialog opens (a file dialog, a message) or a menu one of its
// controls opens (an edit's context menu) blocks it: meanwhile the window or menu
// has the mouse, and the dialog stays open wherever the mouse goes. Once the last
// of them has closed, the dialog takes hold of the mouse again, and closes on
// leaving only after the mouse has been back in it (or its band), so clicking a
// message's OK beside the dialog leaves it open, as closing the message with
// Return does; the next press beyond the band closes it and goes on.
//
// States:
//   Hidden   not shown: before exec() and after it has returned.
//   Shown    open, not holding the mouse: while the hold cannot be taken (before
//            the window is viewable).
//   Holding  open and holding the mouse.
//   Blocked  a window or menu (one it opened) is in front of it and has the mouse. Qt
//            sends a menu its show event before it counts the menu as open.
//   Closing  accepted or rejected, until exec() returns.
//
// What each event does in them ("arm": note that the mouse has been in the dialog or
// its band, since only an armed dialog accepts on leaving; "follow the mouse": at
// the point, in the band arm, beyond it accept when armed and no button pressed in
// the dialog is held; "-": nothing):
//
// | event                         | Shown, Holding                        | Blocked             | Closing           |
// |-------------------------------|---------------------------------------|---------------------|-------------------|
// | shown (from Hidden)           | Shown, armed when the mouse is in the band; take hold (Holding)                   |
// | activation                    | Shown: take hold (Holding)            | see "last closes"   | -                 |
// | watch tick (50 ms)            | follow the mouse at QCursor::pos()    | see "last closes"   | -                 |
// |                               | (which may accept); still open and    |                     |                   |
// |                               | Shown: take hold (Holding)            |                     |                   |
// | mouse enters                  | arm when QCursor::pos() is in the band| -                   | -                 |
// | mouse leaves                  | follow the mouse at QCursor::pos()    | -                   | -                 |
// | mouse moves                   | follow the mouse                      | -                   | -                 |
// | press in the dialog's frame   | the control takes it; a button held   | -                   | -                 |
// |                               | from here on                          |                     |                   |
// | release of that button        | once the control has taken it: follow | (went to the front) | -                 |
// |                               | the mouse at the release's point      |                     |                   |
// | press beside the frame        | accept; beyond the band: pass it on   | (cannot reach it)   | beyond the band:  |
// |                               |                                       |                     | pass it on        |
// | Escape                        | reject                                | (goes to the front) | -                 |
// | a window or menu opens        | let go of the hold; Blocked           | -                   | -                 |
// | the last of them closes       | -                                     | Shown, armed only   | -                 |
// |                               |                                       | when the mouse is   |                   |
// |                               |                                       | in the band; take   |                   |
// |                               |                                       | hold (Holding)      |                   |
// | accept, reject (done)         | accept: the focused edit commits; let go of the hold;     | ignored           |
// |                               | Closing; then accepted() or rejected() is emitted         |                   |
// | hidden otherwise              | let go of the hold; Closing           | Closing             | -                 |
// | exec() returns                | -                                     | -                   | held when closed: |
// |                               |                                       |                     | a round trip that |
// |                               |                                       |                     | hands out every   |
// |                               |                                       |                     | pending event of  |
// |                               |                                       |                     | the application   |
// |                               |                                       |                     | (below); Hidden   |
//
// When exec() returns after the dialog held the mouse, the window system may still
// be sending it what it sent the dialog's window under the hold (the press of a
// click that followed the move beyond the band at once), which would be lost with
// the window. A round trip to the window system (QGuiApplication::sync()) brings it
// in while the dialog still lives. Qt hands out no window's events alone, so that
// round trip hands out every event then pending in the application, not only these,
// as the application's own loop would a moment later, and they find this dialog
// Closing: keys go to the focused window, other windows' clicks, timers and queued
// calls run, a press that names this dialog beyond its band is passed on and one
// within it goes no further. Such a press may open another pop-up, which then runs
// its whole exec() inside this one's: this one has put its values in force already
// and does nothing more.
//
// Widget tree (object names are the style sheet's hooks): the dialog holds the
// frame "margin", which holds "outerFrame", which holds "dialogTitle" (the title
// label) above "innerFrame" (the content layout that subclasses fill).
//
// Created without a parent; GUI thread only.

#include <QDialog>
#include <QRect>
#include <QTimer>

#include <utility>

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
    // Whether the dialog believes it holds the mouse (state Holding).
    bool holdsMouse() const { return m_state == State::Holding; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    QString title() const;
    void setTitle(const QString& title);

    // Calls `apply` (a callable without arguments, run for `context`) when the dialog
    // is accepted, inside accept(): after the focused edit has committed its text and
    // before any further event is handled. Openers put the dialog's values in force here.
    template <class Apply>
    void applyOnAccept(QObject* context, Apply apply)
    {
        connect(this, &QDialog::accepted, context, std::move(apply));
    }

    // Runs the dialog modally. A dialog that held the mouse when it closed then takes
    // the presses the window system had already handed to it (a click that followed
    // the move beyond the band at once) and passes them on, before it is gone; the
    // round trip that brings them hands out every other pending event too (above).
    int exec() override;
    // Accepting commits the focused edit's text before accepted() is emitted.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class State
    {
        Hidden,
        Shown,
        Holding,
        Blocked,
        Closing
    };

    bool isOpen() const { return m_state == State::Shown || m_state == State::Holding; }
    // Whether a press at `pos` (the dialog's coordinates) lies beside the visible
    // frame: outside the window, or on the band of a translucent dialog.
    bool besideFrame(const QPoint& pos) const;
    // Whether a press or move at `global` lies beyond the band, where it closes the dialog.
    bool beyondBand(const QPoint& global) const;
    // Whether a window or menu (one the dialog opened) is in front of it.
    bool somethingInFront() const;
    // Moves between Shown, Holding and Blocked as the windows and menus in front
    // say, and takes the hold when nothing is in front and the dialog has none.
    void updateStateAndHold();
    // Leaves Shown, Holding or Blocked for Closing, letting go of the hold and noting
    // whether it was held.
    void beginClosing();
    // The dialog's attempt to hold the mouse; Holding when it worked.
    void takeHold();
    // Lets the mouse go, if the dialog holds it.
    void letGo();
    // Where the mouse is now: in the band it arms the dialog, beyond it (once armed,
    // unless a button pressed in the dialog is held, and while no button is down at
    // the window system, whose press the dialog then takes first) it accepts the
    // dialog.
    void followMouse(const QPoint& global);
    // Whether a mouse button pressed in the dialog while it was open is still down.
    bool buttonHeldInside() const;
    // Notes a press that reaches the dialog or one of its controls, and at the
    // release of the last button follows the mouse, once the release is handled.
    void followPress(QEvent* event);
    // Hands a press that closed the dialog on to the window under it.
    void passPressOn(QMouseEvent* event);

    QVBoxLayout* m_contentLayout = nullptr;
    QLabel* m_titleLabel = nullptr;
    // The frame whose padding is the band; nothing else lies on the band.
    QFrame* m_bandFrame = nullptr;
    bool m_translucent = true;
    State m_state = State::Hidden;
    // The dialog watches the mouse, which need not have entered it.
    QTimer m_mouseWatch;
    // Armed: the mouse has been in the dialog or its band since the dialog showed, or
    // since the last window or menu it opened closed; only then does leaving accept it.
    bool m_armed = true;
    // A press reached the dialog while it was open, and its release has not.
    bool m_pressedInside = false;
    bool m_heldWhenClosed = false;
};

} // namespace VelmPlugin
