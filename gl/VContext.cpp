/*
 * Routes a widget's input events to virtual handlers through a Qt event filter. The constructor
 * installs the filter, eventFilter picks the handler by event type, and the destructor removes the
 * filter again. The base handlers only mark the event ignored, so a subclass overrides just those
 * it needs.
 */
#include "gl/VContext.h"

#include "gl/VContextHelpHintBase.h"
#include "gl/VKeyEvent.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace Velm {

VContext::VContext(QWidget* viewportWidget, QObject* parent) : QObject(parent), m_viewportWidget(viewportWidget)
{
    if (m_viewportWidget)
        m_viewportWidget->installEventFilter(this);
}

VContext::~VContext()
{
    if (m_viewportWidget)
        m_viewportWidget->removeEventFilter(this);
}

bool VContext::eventFilter(QObject*, QEvent* event)
{
    // The cast to int lets the custom VKeyEvent::Type stand beside Qt's own enumerators.
    switch (int(event->type())) {
    case QEvent::MouseButtonPress:
        onMousePress(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        onMouseRelease(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonDblClick:
        onMouseDoubleClick(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        onMouseMove(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::KeyPress:
        onKeyPress(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::KeyRelease:
        onKeyRelease(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::Leave:
        onLeave(event);
        return true;
    case QEvent::Wheel:
        onWheel(static_cast<QWheelEvent*>(event));
        return true;
    // The type number is all that justifies the static_cast, so no other event class may use it.
    case VKeyEvent::Type:
        onKeyPressOver(static_cast<VKeyEvent*>(event));
        return true;
    // Paint, resize and focus events must pass, or the widget would stop working.
    default:
        return false;
    }
}

void VContext::forwardToHelpHint(int action, int first, int second)
{
    // Without a hint set, reports are dropped.
    if (m_helpHint)
        m_helpHint->showHint(action, first, second);
}

void VContext::onMousePress(QMouseEvent* event)
{
    // Qt hands over mouse events accepted, so without this call an unhandled press would stop at
    // this widget.
    event->ignore();
}

void VContext::onMouseMove(QMouseEvent* event)
{
    event->ignore();
}

void VContext::onMouseRelease(QMouseEvent* event)
{
    event->ignore();
}

void VContext::onLeave(QEvent* event)
{
    event->ignore();
}

void VContext::onWheel(QWheelEvent* event)
{
    event->ignore();
}

void VContext::onMouseDoubleClick(QMouseEvent* event)
{
    event->ignore();
}

void VContext::onKeyPress(QKeyEvent* event)
{
    event->ignore();
}

void VContext::onKeyPressOver(VKeyEvent* event)
{
    // Qt does not pass custom event types on to parents; the flag only tells the sender that the
    // key went unused.
    event->ignore();
}

void VContext::onKeyRelease(QKeyEvent* event)
{
    event->ignore();
}

} // namespace Velm
