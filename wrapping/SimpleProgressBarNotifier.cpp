/*
 * Maps the steps of one phase onto the minimum..maximum part of the bar; start must run before
 * progress because it sets the step total and the last value that progress compares with.
 */
#include "wrapping/SimpleProgressBarNotifier.h"

#include "services/progress/ProgressNotify.h"

namespace Notifier {

SimpleProgressBarNotifier::SimpleProgressBarNotifier(const QString& text, int minimum, int maximum)
    : text(text), minimum(minimum), maximum(maximum)
{}

void SimpleProgressBarNotifier::start(int phaseTotal)
{
    notifyProgressRange(text, 0, 100);
    lastValue = minimum;
    notifyProgressValue(text, lastValue);
    total = phaseTotal;
}

void SimpleProgressBarNotifier::progress(int done)
{
    // With minimum 20, maximum 60 and 8 steps, done 2 gives 40 / 8 * 2 + 20 = 30.
    const int value = total > 0 ? int(float(maximum - minimum) / float(total) * float(done) + float(minimum)) : minimum;
    if (value != lastValue) {
        notifyProgressValue(text, value);
        lastValue = value;
    }
}

void SimpleProgressBarNotifier::finish()
{
    notifyProgressFinished();
}

} // namespace Notifier
