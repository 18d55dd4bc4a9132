// Synthetic keys and clicks through the X server's test extension, reaching any client
// of the display as a user's would. Kept apart from the tests so Xlib's macros stay
// out of them. Invalid (every call ignored) without a display.
#pragma once

#include <QPoint>

class XTestInput
{
public:
    enum class Key
    {
        Return,
        Escape
    };

    XTestInput();
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool isValid() const { return m_display != nullptr; }
    void press(Key key);
    void click(const QPoint& at);

private:
    void* m_display = nullptr;
};
