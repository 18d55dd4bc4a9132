#pragma once
// Whether a window is still shown, as the X server holds it, asked on a connection of its
// own to the display. Kept apart so that Xlib's macros stay out of the Qt code. Use it
// from one thread only.

namespace cancelbench {

class XWindowWatch
{
public:
    XWindowWatch();
    ~XWindowWatch();
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;

    bool isValid() const { return m_display != nullptr; }
    // Whether the window is mapped and viewable; false once it is unmapped or gone.
    bool viewable(unsigned long window);

private:
    void* m_display = nullptr;
};

} // namespace cancelbench
