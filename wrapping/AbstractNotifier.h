#pragma once
// Progress of one phase of work: start with the number of steps, progress with
// the step reached (0 .. total - 1, not necessarily every one), finish.
//
// Contract: called on the thread doing the work. Whoever hands a notifier to
// an algorithm keeps ownership; algorithms accept a null notifier and then
// report nothing. Stopping early is not the notifier's business: an algorithm
// that can stop reads the run's Velm::CancelToken.

namespace Notifier {

class AbstractNotifier
{
public:
    virtual void start(int total) = 0;
    virtual void progress(int done) = 0;
    virtual void finish() = 0;

protected:
    ~AbstractNotifier() = default;
};

} // namespace Notifier
