// The event filter every interaction context is built on, and the lookup of
// the key listener among a widget's ancestors.
#include "gl/VContext.h"
#include "gl/KeyListener.h"
#include "gl/VKeyEvent.h"

#include <QApplication>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class RecordingContext : public Velm::VContext
{
public:
    using Velm::VContext::VContext;
    void onKeyPressOver(Velm::VKeyEvent* event) override
    {
        keysOver << event->key();
        // Passing the event on keeps the base class behaviour under test; the override only takes
        // a note of the key.
        Velm::VContext::onKeyPressOver(event);
    }
    QVector<int> keysOver;
};

// A widget that counts the wheel events and paints that reach it.
class Receiver : public QWidget
{
public:
    using QWidget::QWidget;
    int wheels = 0;
    int paints = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        // Accepting the event here keeps the wheel from being offered to the parent as well.
        event->accept();
    }
    bool event(QEvent* event) override
    {
        // Counted in event(), where a paint arrives after the event filters, so a filter that
        // swallowed it would leave the count at zero.
        if (event->type() == QEvent::Paint)
            ++paints;
        return QWidget::event(event);
    }
};

QWheelEvent notch()
{
    return QWheelEvent(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// Left ignored, a spontaneous wheel event goes on to the parent widgets.
TEST(Context, HandledEventsAreConsumedAndLeftIgnoredByTheBase)
{
    Receiver parent;
    auto* child = new Receiver(&parent);
    // Declared after the parent, so it is destroyed before the parent deletes the child it
    // watches.
    RecordingContext context(child);
    QWheelEvent wheel = notch();
    QApplication::sendEvent(child, &wheel);
    // The filter consumed the event, so the widget's own handler never ran.
    EXPECT_EQ(child->wheels, 0);
    EXPECT_FALSE(wheel.isAccepted());

    QPaintEvent paint(QRect(0, 0, 1, 1));
    QApplication::sendEvent(child, &paint);
    // Neither widget is shown, so the one paint counted is the one sent above.
    EXPECT_EQ(child->paints, 1);

    Velm::VKeyEvent keyOver(Qt::Key_F, Qt::ShiftModifier);
    // 1001 is QEvent::User + 1. The filter recognises the event by this number, and the next one
    // up, User + 2, must pass through.
    EXPECT_EQ(keyOver.type(), QEvent::Type(1001));
    EXPECT_TRUE(context.eventFilter(child, &keyOver));
    EXPECT_EQ(context.keysOver, QVector<int>{Qt::Key_F});
    QEvent otherUserEvent(QEvent::Type(QEvent::User + 2));
    EXPECT_FALSE(context.eventFilter(child, &otherUserEvent));
}

TEST(Context, DestroyingTheContextRemovesTheFilter)
{
    Receiver parent;
    auto* child = new Receiver(&parent);
    {
        // Lives only to the end of this block, so the wheel below is sent with the context already
        // gone.
        RecordingContext context(child);
    }
    QWheelEvent wheel = notch();
    QApplication::sendEvent(child, &wheel);
    EXPECT_EQ(child->wheels, 1);
}

TEST(KeyListener, NearestAncestorWithTheFlagSetToTrue)
{
    QWidget grandparent;
    auto* parent = new QWidget(&grandparent);
    auto* widget = new QWidget(parent);
    EXPECT_EQ(Velm::findKeyListener(widget), nullptr);
    Velm::setKeyListener(&grandparent);
    // The property exists but holds false, so the search must read its value and go on to the
    // grandparent.
    parent->setProperty("isKeyListener", false);
    EXPECT_EQ(Velm::findKeyListener(widget), &grandparent);
    parent->setProperty("isKeyListener", true);
    EXPECT_EQ(Velm::findKeyListener(widget), parent);
    EXPECT_EQ(Velm::findKeyListener(nullptr), nullptr);
}

} // namespace
