/*
 * Queues each key or click as fake press and release events on the object's own X connection, then
 * flushes so they leave for the server at once.
 */
#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

XTestInput::XTestInput() : m_display(XOpenDisplay(nullptr)) {}

XTestInput::~XTestInput()
{
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void XTestInput::press(Key key)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    const KeyCode code = XKeysymToKeycode(display, key == Key::Return ? XK_Return : XK_Escape);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
}

void XTestInput::click(const QPoint& at)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    // Screen -1 keeps the pointer's current screen; the move comes first because a button event
    // lands where the pointer is.
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
}
