#pragma once
// Progress reporting for long computations, callable from any thread once the
// application object exists. Each call posts one event to
// ProgressNotifier::instance() and then lets the calling thread handle its own
// pending events (user input excluded), so a busy GUI thread still repaints
// its status line. Reports from one thread arrive in the order they were made.
// Meant per step of work (an iteration, a tile, a percent), not per element.
// No result and no failure.
//
// A thread handles its events in one such pass at a time: a report made
// while a pass of an earlier report runs only posts. Work that waits in an
// event loop of its own and reports from that loop's handlers (the texture
// projection) holds a ProgressFromEventLoop meanwhile: its reports only post,
// and the loop handles them in turn with the user's input. A pass started
// from inside a handler would go on with every event posted meanwhile and
// could hold a press back until the work ends.

#include <QString>

void notifyProgressRange(const QString& text, int minimum, int maximum);
// The value is passed on as given, without clamping to the range.
void notifyProgressValue(const QString& text, int value);
void notifyProgressFinished();

// While one lives, the notify functions called on the thread that made it
// only post. Make and destroy it on one thread; scopes may nest.
class ProgressFromEventLoop
{
public:
    ProgressFromEventLoop();
    ~ProgressFromEventLoop();
    ProgressFromEventLoop(const ProgressFromEventLoop&) = delete;
    ProgressFromEventLoop& operator=(const ProgressFromEventLoop&) = delete;
};
