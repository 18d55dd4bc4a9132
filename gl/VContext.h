#pragma once
// Base of every interaction context: a QObject installed as event filter on
// one viewport widget that hands mouse, wheel, key and leave events to nine
// virtual handlers (also slots). Handled event types are consumed by the
// filter, so the widget's own handlers never see them; a handler that leaves
// the event ignored lets Qt offer it to the parent widgets as usual. Every
// other event reaches the widget.
//
// Conventions of the subclasses: cursor positions are the event's local
// position rounded to whole pixels; the viewport size is the widget's size
// read at every event; NDC comes from pixelToNdc.
//
// Ownership: borrows the widget (the context must die before it: the
// destructor removes the filter) and the optional help hint. Threads: GUI
// thread. No failure modes.
#include <QObject>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace Velm {

class VContextHelpHintBase;
class VKeyEvent;

class VContext : public QObject
{
    Q_OBJECT
public:
    VContext(QWidget* viewportWidget, QObject* parent = nullptr);
    ~VContext() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* viewportWidget() const { return m_viewportWidget; }
    void setHelpHint(VContextHelpHintBase* hint) { m_helpHint = hint; }
    VContextHelpHintBase* helpHint() const { return m_helpHint; }
    void forwardToHelpHint(int action, int first, int second);

public slots:
    virtual void onMousePress(QMouseEvent* event);
    virtual void onMouseMove(QMouseEvent* event);
    virtual void onMouseRelease(QMouseEvent* event);
    virtual void onLeave(QEvent* event);
    virtual void onWheel(QWheelEvent* event);
    virtual void onMouseDoubleClick(QMouseEvent* event);
    virtual void onKeyPress(QKeyEvent* event);
    virtual void onKeyPressOver(VKeyEvent* event);
    virtual void onKeyRelease(QKeyEvent* event);

private:
    QWidget* m_viewportWidget = nullptr;
    VContextHelpHintBase* m_helpHint = nullptr;
};

} // namespace Velm
