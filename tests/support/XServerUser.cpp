/*
 * Drives the pointer, buttons and keys through the XTest extension on a private display
 * connection, held as a void pointer that each call casts back and checks for null. The input
 * calls queue their requests and end in XSync, so the server has processed them before the caller
 * goes on. Longer gestures are put together from pressAt, moveTo and release.
 */
#include "tests/support/XServerUser.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kittest {

namespace {

KeySym keySym(XServerUser::Key key)
{
    switch (key) {
    case XServerUser::Key::Escape:
        return XK_Escape;
    case XServerUser::Key::Return:
        return XK_Return;
    case XServerUser::Key::Menu:
        return XK_Menu;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return XK_Escape;
}

} // namespace

XServerUser::XServerUser() : m_display(XOpenDisplay(nullptr)) {}

XServerUser::~XServerUser()
{
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void XServerUser::moveAndClick(const QPoint& at)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    // One request batch: no flush between the move and the press.
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void XServerUser::moveTo(const QPoint& at)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XSync(display, False);
}

void XServerUser::click(const QPoint& at, Button button)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    // moveTo syncs by itself, so the server has handled the motion before the press is sent.
    // moveAndClick differs here: it sends both in one batch.
    moveTo(at);
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XSync(display, False);
}

void XServerUser::clickInPlace(Button button)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XSync(display, False);
}

void XServerUser::drag(const QPoint& from, const QPoint& to, Button button)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    pressAt(from, button);
    // The stop halfway makes the server see two motions while the button is down: from (0, 0) to
    // (10, 4) the pointer passes (5, 2).
    moveTo((from + to) / 2);
    moveTo(to);
    release(button);
}

void XServerUser::pressAt(const QPoint& at, Button button)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    moveTo(at);
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XSync(display, False);
}

void XServerUser::release(Button button)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XSync(display, False);
}

void XServerUser::press(Key key)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    const KeyCode code = XKeysymToKeycode(display, keySym(key));
    // Xlib answers 0 for a key symbol that no key of the current keyboard mapping carries.
    if (code == 0)
        return;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

bool XServerUser::pointerGrabbed()
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return false;
    // A grab by this connection itself would not be refused, so AlreadyGrabbed means another
    // client. Other refusals, such as GrabFrozen, count as not grabbed.
    const int answer = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None,
                                    None, CurrentTime);
    if (answer == GrabSuccess) {
        XUngrabPointer(display, CurrentTime);
        // Without the sync the ungrab could still sit in the output buffer after returning, and
        // this connection would keep the pointer.
        XSync(display, False);
    }
    return answer == AlreadyGrabbed;
}

} // namespace kittest
