#include "bench/cancel/XWindowWatch.h"

#include <X11/Xlib.h>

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
    if (m_display)
        XSetErrorHandler(ignoreErrors);
}

XWindowWatch::~XWindowWatch()
{
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

bool XWindowWatch::viewable(unsigned long window)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, Window(window), &attributes))
        return false;
    return attributes.map_state == IsViewable;
}

} // namespace cancelbench
