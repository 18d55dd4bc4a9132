#pragma once
// Progress of one phase of work: start with the number of steps, progress with
// the step reached (0 .. total - 1, not necessarily every one), finish.
//
// Contract: called on the thread doing the work. Whoever hands a notifier to
// an algorithm keeps ownership; algorithms accept a null notifier and then
// report nothing. An algorithm that can stop early asks cancelled() between its
// steps and, once it answers true, ends with a result that is not to be used.

namespace Notifier {

class AbstractNotifier
{
public:
    virtual void start(int total) = 0;
    virtual void progress(int done) = 0;
    virtual void finish() = 0;
    virtual bool cancelled() { return false; }

protected:
    ~AbstractNotifier() = default;
};

} // namespace Notifier
