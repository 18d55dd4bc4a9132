/*
 * Turns a left-button drag on a text label's area into positions for the main window. A press
 * stores the cursor's offset from the window's corner, each move subtracts it from the cursor and
 * emits the result, and a release ends the drag.
 */
#include "kit/WindowHeaderTitle.h"

#include "services/uiscale/PluginCursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace VelmPlugin {

WindowHeaderTitle::WindowHeaderTitle(const QString& firstText, QWidget* mainWindow)
    : QFrame(mainWindow), m_mainWindow(mainWindow), m_firstText(firstText)
{
    setMouseTracking(true);
    m_label = new QLabel(firstText);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    layout->addStretch(1);
}

QString WindowHeaderTitle::text() const
{
    return m_label->text();
}

void WindowHeaderTitle::setFirstText(const QString& text)
{
    m_firstText = text;
    // Both texts go into one arg call, so a "%2" inside the first is not replaced. With an empty
    // second text the label ends in a space.
    m_label->setText(QStringLiteral("%1 %2").arg(m_firstText, m_secondText));
}

void WindowHeaderTitle::setSecondText(const QString& text)
{
    m_secondText = text;
    m_label->setText(QStringLiteral("%1 %2").arg(m_firstText, m_secondText));
}

bool WindowHeaderTitle::mainWindowMaximized() const
{
    // Without a main window this is false, and the press handler then starts no drag.
    return m_mainWindow && m_mainWindow->isMaximized();
}

void WindowHeaderTitle::mousePressEvent(QMouseEvent* event)
{
    if (mainWindowMaximized())
        return;
    if (event->button() == Qt::LeftButton && m_mainWindow) {
        // Global coordinates, frame included: a press at (500, 310) on a window at (400, 300)
        // stores (100, 10), and moving to (520, 330) reports (420, 320).
        m_dragOffset = event->globalPos() - m_mainWindow->frameGeometry().topLeft();
        m_dragging = true;
        event->accept();
    } else {
        m_dragging = false;
    }
    QWidget::mousePressEvent(event);
}

void WindowHeaderTitle::mouseMoveEvent(QMouseEvent* event)
{
    if (mainWindowMaximized())
        return;
    // Mouse tracking also delivers moves with no button held. The exact comparison pauses the drag
    // while a second button is down.
    if (event->buttons() == Qt::LeftButton && m_dragging) {
        emit moveMainWindow(event->globalPos() - m_dragOffset);
        event->accept();
    }
    QWidget::mouseMoveEvent(event);
}

void WindowHeaderTitle::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void WindowHeaderTitle::enterEvent(QEvent* event)
{
    if (mainWindowMaximized())
        setCursor(pluginCursor(PluginCursorStandardDisabled));
    else
        setCursor(Qt::SizeAllCursor);
    QWidget::enterEvent(event);
}

} // namespace VelmPlugin
