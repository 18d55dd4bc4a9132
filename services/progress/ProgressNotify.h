#pragma once
// Progress reporting for long computations, callable from any thread once the
// application object exists. Each call posts one event to
// ProgressNotifier::instance() and then lets the calling thread handle its own
// pending events (user input excluded), so a busy GUI thread still repaints
// its status line. Reports from one thread arrive in the order they were made.
// Meant per step of work (an iteration, a tile, a percent), not per element.
// No result and no failure.

#include <QString>

void notifyProgressRange(const QString& text, int minimum, int maximum);
// The value is passed on as given, without clamping to the range.
void notifyProgressValue(const QString& text, int value);
void notifyProgressFinished();
