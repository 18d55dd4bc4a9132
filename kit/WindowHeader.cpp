/*
 * Forms the main window's header strip from a title and a set of buttons and turns the buttons'
 * signals into window actions. The title's move signal is linked to the header's own
 * moveMainWindow, while the enter, leave and mouse handlers just call QFrame.
 */
#include "kit/WindowHeader.h"

#include "kit/WindowHeaderButtons.h"
#include "kit/WindowHeaderTitle.h"
#include "services/uiscale/UiScale.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace VelmPlugin {

WindowHeader::WindowHeader(QWidget* mainWindow) : QFrame(mainWindow), m_mainWindow(mainWindow)
{
    // Move events then arrive without a button held down.
    setMouseTracking(true);
    setContentsMargins(dpiScale(4), dpiScale(1), dpiScale(4), dpiScale(1));
    setFixedHeight(dpiScale(24));
    m_title = new WindowHeaderTitle(QStringLiteral("Orlim  Pelorin"), mainWindow);
    // Created without a parent; adding it to the header's layout makes the header its owner.
    m_buttons = new WindowHeaderButtons;
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title);
    layout->addWidget(m_buttons);

    connect(m_title, &WindowHeaderTitle::moveMainWindow, this, &WindowHeader::moveMainWindow);
    connect(m_buttons, &WindowHeaderButtons::toClose, this, &WindowHeader::windowClose);
    connect(m_buttons, &WindowHeaderButtons::toMinimize, this, &WindowHeader::windowMinimize);
    connect(m_buttons, &WindowHeaderButtons::toMaximize, this, &WindowHeader::windowMaximize);
}

void WindowHeader::windowClose()
{
    // Ends the event loop with code 0; the main window gets no close event on this path.
    QCoreApplication::exit(0);
}

void WindowHeader::windowMinimize()
{
    if (m_mainWindow)
        m_mainWindow->showMinimized();
}

void WindowHeader::windowMaximize()
{
    if (!m_mainWindow)
        return;
    // Any state other than normal, full screen included, goes back to normal; only a normal window
    // is maximized.
    if (m_mainWindow->windowState() != Qt::WindowNoState)
        m_mainWindow->showNormal();
    else
        m_mainWindow->showMaximized();
}

void WindowHeader::enterEvent(QEvent* event)
{
    QFrame::enterEvent(event);
}

void WindowHeader::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
}

void WindowHeader::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
}

void WindowHeader::mouseMoveEvent(QMouseEvent* event)
{
    QFrame::mouseMoveEvent(event);
}

void WindowHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
}

} // namespace VelmPlugin
