#pragma once
// Notifier::SimpleProgressBarNotifier reports one phase straight to the
// application's progress notifier: the bar runs 0..100 and this phase's
// values fill minimum..maximum of it, posted only when they change. Nothing
// in the application constructs it.
//
// Contract: called on the working thread; progress leaves through the
// process-wide notify functions, which accept any thread. A phase without
// steps posts its minimum instead of dividing by zero.

#include "wrapping/AbstractNotifier.h"

#include <QString>

namespace Notifier {

class SimpleProgressBarNotifier : public AbstractNotifier
{
public:
    SimpleProgressBarNotifier(const QString& text, int minimum, int maximum);
    virtual ~SimpleProgressBarNotifier() = default;

    void start(int total) override;
    void progress(int done) override;
    void finish() override;

private:
    QString text;
    int lastValue = 0;
    int total = 0;
    int minimum;
    int maximum;
};

} // namespace Notifier
