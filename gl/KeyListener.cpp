/*
 * Marks widgets by a dynamic property and sends key events to the nearest marked widget under the
 * cursor. With no widget there, the search starts from null and finds nothing.
 */
#include "gl/KeyListener.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace Velm {

namespace {
const char kProperty[] = "isKeyListener";
}

void setKeyListener(QObject* object)
{
    if (object)
        object->setProperty(kProperty, true);
}

QWidget* findKeyListener(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kProperty);
        if (value.isValid() && value.toBool())
            return w;
    }
    return nullptr;
}

bool forwardKeyEventToListener(QKeyEvent* event)
{
    // A copy sent below is not spontaneous, so a listener that forwards it again ends here instead
    // of looping.
    if (!event->spontaneous())
        return true;
    QWidget* listener = findKeyListener(QApplication::widgetAt(QCursor::pos()));
    if (!listener)
        return false;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    QCoreApplication::sendEvent(listener, &copy);
    // Reports that a listener was found, not that it accepted the key.
    return true;
}

} // namespace Velm
