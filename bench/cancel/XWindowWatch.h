#pragma once
// Whether a window is still shown, as the X server holds it, on a connection of its own
// to the display: the watch asks the server for the window's unmapping and waits for it
// on that connection without asking again, so that the watching takes no processor from
// the program it watches. Kept apart so that Xlib's macros stay out of the Qt code. Use
// it from one thread only.

namespace cancelbench {

class XWindowWatch
{
public:
    XWindowWatch();
    ~XWindowWatch();
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;

    bool isValid() const { return m_display != nullptr; }
    // From now on the server reports the window's unmapping to this connection.
    void watch(unsigned long window);
    // Waits until the watched window is unmapped or gone, at most the given time; answers
    // whether it was.
    bool waitUntilHidden(unsigned long window, int milliseconds);

private:
    // Whether the window is mapped and viewable; false once it is unmapped or gone.
    bool viewable(unsigned long window);

    void* m_display = nullptr;
};

} // namespace cancelbench
