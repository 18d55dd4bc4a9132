#pragma once
// Keyboard forwarding to the viewport under the mouse cursor: widgets that
// want the keys while hovered carry the dynamic property "isKeyListener"
// (VViewport sets it on itself). GUI thread. Nothing in the application
// forwards keys yet.
class QKeyEvent;
class QObject;
class QWidget;

namespace Velm {

void setKeyListener(QObject* object);
// The widget itself or its nearest ancestor whose "isKeyListener" is true; null if none.
QWidget* findKeyListener(QWidget* widget);
// True at once for an event the application sent itself. A spontaneous event
// is re-sent to the key listener under the cursor: false when there is none.
bool forwardKeyEventToListener(QKeyEvent* event);

} // namespace Velm
