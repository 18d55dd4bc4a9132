/*
 * Turns the X server's unmap and destroy events into a wait with a deadline. A call to watch() has
 * to come first, since waitUntilHidden() checks the window's state once and from then on relies on
 * those events alone.
 */
#include "bench/cancel/XWindowWatch.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace cancelbench {

namespace {

// A window destroyed before its last look answers BadWindow: it is not shown.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

XWindowWatch::XWindowWatch()
{
    m_display = XOpenDisplay(nullptr);
    // Xlib's default handler ends the process on a protocol error. The handler set here holds for
    // the whole process, not just this connection.
    if (m_display)
        XSetErrorHandler(ignoreErrors);
}

XWindowWatch::~XWindowWatch()
{
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void XWindowWatch::watch(unsigned long window)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    // Any number of clients may ask for a window's structure events.
    XSelectInput(display, Window(window), StructureNotifyMask);
    // Xlib buffers requests; the round trip makes the selection take effect before watch()
    // returns, and False keeps events already queued.
    XSync(display, False);
}

bool XWindowWatch::waitUntilHidden(unsigned long window, int milliseconds)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return false;
    // Unmapped before the watch began: no event comes any more.
    if (!viewable(window))
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Drain Xlib's own queue before sleeping: an event already read from the socket would not
        // wake poll().
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if ((event.type == UnmapNotify && event.xunmap.window == Window(window))
                || (event.type == DestroyNotify && event.xdestroywindow.window == Window(window)))
                return true;
        }
        // Truncates to whole milliseconds, so 0.9 ms left ends the wait. A negative timeout, which
        // poll() takes as endless, is never passed on.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, int(left));
    }
}

bool XWindowWatch::viewable(unsigned long window)
{
    auto* display = static_cast<Display*>(m_display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, Window(window), &attributes))
        return false;
    // A mapped window under an unmapped ancestor is IsUnviewable and so counts as hidden.
    return attributes.map_state == IsViewable;
}

} // namespace cancelbench
