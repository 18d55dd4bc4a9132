#pragma once
// A user's hand at the X server and a look at what the server holds, through a
// second connection of its own to the display: real pointer moves, presses of any of
// the mouse's buttons and keys (the test extension), and whether some client holds
// the pointer grab. Kept apart
// from the tests so Xlib's macros stay out of them. Invalid (every call ignored,
// every question answered false) without a display.

#include <QPoint>

namespace kittest {

class XServerUser
{
public:
    enum class Key
    {
        Escape,
        Return,
        Menu
    };
    // The mouse's buttons by the numbers the X server gives them.
    enum class Button
    {
        Left = 1,
        Right = 3,
        Back = 8,
        Forward = 9
    };

    XServerUser();
    ~XServerUser();
    XServerUser(const XServerUser&) = delete;
    XServerUser& operator=(const XServerUser&) = delete;

    bool isValid() const { return m_display != nullptr; }

    // The pointer moves to `at` and the left button goes down and up there. The move
    // and the press reach the server together, before any client has seen the move
    // (as a fast mouse or a pen makes them): the press goes where the server's state
    // at the move sends it.
    void moveAndClick(const QPoint& at);
    void moveTo(const QPoint& at);
    // The pointer moves to `at`, then `button` goes down and up there.
    void click(const QPoint& at, Button button = Button::Left);
    // `button` goes down and up where the pointer is, with nothing asked of the server
    // before: a click of a hand already resting on its target.
    void clickInPlace(Button button = Button::Left);
    // `button` pressed at `from`, the pointer moved to `to` and released there.
    void drag(const QPoint& from, const QPoint& to, Button button = Button::Left);
    // The pointer moves to `at` and `button` goes down there, and stays down until
    // release(): a drag the test follows step by step.
    void pressAt(const QPoint& at, Button button = Button::Left);
    void release(Button button = Button::Left);
    void press(Key key);

    // Whether some client holds the pointer grab: a grab of the root window by this
    // connection is refused as already grabbed. A grab that succeeds is let go at once.
    bool pointerGrabbed();

private:
    void* m_display = nullptr;
};

} // namespace kittest
