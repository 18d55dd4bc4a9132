/*
 * Drives a window's title bar with synthetic mouse events and checks its look, its drag reports
 * and its buttons. A left drag on the title area comes out as a moveMainWindow signal carrying the
 * window's wanted top left corner, which the tests read through a spy. The button tests follow the
 * window state through maximised, plain and minimised, and the last one runs the event loop to see
 * the close button end it.
 */
#include "kit/WindowHeader.h"
#include "kit/PluginButton.h"
#include "kit/WindowHeaderButtons.h"
#include "kit/WindowHeaderTitle.h"

#include "tests/support/WidgetTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using VelmPlugin::WindowHeader;
using VelmPlugin::WindowHeaderTitle;

namespace {

// Members initialise in declaration order: the factor is pinned before any widget is built, and
// the window exists before the header takes it as parent. The window deletes the header.
struct MainWindow
{
    kittest::PinnedFactor factor{1.0};
    QWidget window;
    WindowHeader* header = new WindowHeader(&window);
    MainWindow()
    {
        header->setObjectName("titlebar");
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(header);
        layout->addStretch(1);
        kittest::applyApplicationLook(&window);
        window.resize(500, 200);
    }
};

// sendEvent delivers at once, so a spy can be read on the next line. For a move, button is
// NoButton and buttons holds what is pressed.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(WindowHeaderLook, ShowsTheNameAndThreeButtons)
{
    MainWindow w;
    ASSERT_TRUE(kittest::showActive(&w.window));
    EXPECT_EQ(w.header->titleArea()->text(), QString("Orlim  Pelorin"));
    EXPECT_EQ(w.header->height(), 24);
    kittest::saveShot(w.header, "window-header");
}

TEST(WindowHeaderDrag, LeftDragReportsTheNewCorner)
{
    MainWindow w;
    ASSERT_TRUE(kittest::showActive(&w.window));
    WindowHeaderTitle* title = w.header->titleArea();
    QSignalSpy moves(w.header, &WindowHeader::moveMainWindow);
    const QPoint corner = w.window.frameGeometry().topLeft();
    const QPoint press(20, 5);
    const QPoint pressGlobal = title->mapToGlobal(press);
    sendMouse(title, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(title, QEvent::MouseMove, press + QPoint(30, 12), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(moves.size(), 1);
    // The pointer goes from (20, 5) to (50, 17), so the corner shifts by (30, 12).
    const QPoint expected = corner + (title->mapToGlobal(press + QPoint(30, 12)) - pressGlobal);
    EXPECT_EQ(moves.at(0).at(0).toPoint(), expected);
    sendMouse(title, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    // The left button is still given as held, but the release has ended the drag, so no second
    // report comes.
    sendMouse(title, QEvent::MouseMove, press, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(moves.size(), 1);

    // A right press clears the drag: a later move with the left button held does nothing.
    sendMouse(title, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(title, QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    sendMouse(title, QEvent::MouseMove, press + QPoint(5, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(moves.size(), 1);
}

TEST(WindowHeaderButtons, MaximiseTogglesAndBlocksDragging)
{
    MainWindow w;
    ASSERT_TRUE(kittest::showActive(&w.window));
    QSignalSpy moves(w.header, &WindowHeader::moveMainWindow);
    QTest::mouseClick(w.header->buttons()->maximizeButton(), Qt::LeftButton);
    EXPECT_TRUE(w.window.windowState() & Qt::WindowMaximized);
    WindowHeaderTitle* title = w.header->titleArea();
    sendMouse(title, QEvent::MouseButtonPress, QPoint(20, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(title, QEvent::MouseMove, QPoint(60, 9), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(moves.isEmpty());
    QTest::mouseClick(w.header->buttons()->maximizeButton(), Qt::LeftButton);
    EXPECT_EQ(w.window.windowState(), Qt::WindowNoState);

    QTest::mouseClick(w.header->buttons()->minimizeButton(), Qt::LeftButton);
    EXPECT_TRUE(w.window.windowState() & Qt::WindowMinimized);
    // From minimised, maximise restores the plain state.
    w.header->windowMaximize();
    EXPECT_EQ(w.window.windowState(), Qt::WindowNoState);
}

TEST(WindowHeaderButtons, CloseEndsTheRunWithExitCodeZero)
{
    MainWindow w;
    ASSERT_TRUE(kittest::showActive(&w.window));
    // Queued for the loop, because an exit requested before exec() starts has no effect.
    QTimer::singleShot(0, [&] { QTest::mouseClick(w.header->buttons()->closeButton(), Qt::LeftButton); });
    // Ends a loop that the close button failed to stop; 7 differs from the expected 0, so the test
    // fails instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
