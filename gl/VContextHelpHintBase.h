#pragma once
// Base of a small help widget an interaction context can feed with what the
// user is doing (VContext::forwardToHelpHint). No page creates one yet.
#include <QWidget>

namespace Velm {

class VContextHelpHintBase : public QWidget
{
    Q_OBJECT
public:
    explicit VContextHelpHintBase(QWidget* parent) : QWidget(parent) {}

    // What the context reports: an action id and two values of its choosing.
    virtual void showHint(int action, int first, int second) = 0;
    virtual void clearHint() = 0;
};

} // namespace Velm
