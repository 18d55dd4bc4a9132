#pragma once
// The user's side of the window benchmark, on a connection of its own to the X display:
// a click through the test extension, as a mouse makes it, and whether a window is still
// shown, as the server holds it. Kept apart so that Xlib's macros stay out of the Qt code.
// Use it from one thread only.

#include <QPoint>

namespace cancelbench {

class XWindowWatch
{
public:
    XWindowWatch();
    ~XWindowWatch();
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;

    bool isValid() const { return m_display != nullptr; }
    // The pointer moves to `at`, the left button goes down and up there; returns once
    // the server has the events.
    void click(const QPoint& at);
    // Whether the window is mapped and viewable; false once it is unmapped or gone.
    bool viewable(unsigned long window);

private:
    void* m_display = nullptr;
};

} // namespace cancelbench
