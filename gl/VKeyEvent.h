#pragma once
// A key press handed to a viewport's interaction context from elsewhere (a
// key listener under the mouse); its own event type so contexts can tell it
// from the widget's own keys. Nothing in the application posts one yet.
#include <QEvent>

namespace Velm {

class VKeyEvent : public QEvent
{
public:
    static constexpr int Type = QEvent::User + 1;

    VKeyEvent(int key, int modifiers) : QEvent(QEvent::Type(Type)), m_key(key), m_modifiers(modifiers) {}

    int key() const { return m_key; }
    int modifiers() const { return m_modifiers; }
    static int eventType() { return Type; }

private:
    int m_key = 0;
    int m_modifiers = 0;
};

} // namespace Velm
