/*
 * Ends the typing in a numeric edit by taking the focus away from it.
 */
#include "kit/NumericEditKeys.h"

#include <QKeyEvent>
#include <QLineEdit>

void Velm::detail::commitOnEditKeys(QLineEdit* edit, QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_FALLTHROUGH();
    case Qt::Key_Escape:
        // An edit that is itself the window has no other widget to pass the focus to, so it drops
        // its own.
        if (QWidget* top = edit->window(); top && top != edit)
            top->setFocus();
        else
            edit->clearFocus();
        break;
    default:
        break;
    }
}
