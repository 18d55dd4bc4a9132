#pragma once
// Event-loop helpers for the symmetry thread tests: waiting on the GUI
// thread, and a log of what the progress notifier emits there.

#include "services/progress/ProgressNotifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <functional>

namespace SymmetryThreadTestSupport {

// Runs the calling thread's event loop until done() or 60 s have passed.
inline bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// The texts of every range the notifier announces, in arrival order.
struct ProgressTexts
{
    ProgressTexts()
    {
        connection = QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::rangeChanged,
                                      [this](QString text, int, int) { ranges << text; });
    }
    ~ProgressTexts() { QObject::disconnect(connection); }
    // Consecutive repeats folded into one entry.
    QStringList folded() const
    {
        QStringList out;
        for (const QString& t : ranges)
            if (out.isEmpty() || out.last() != t)
                out << t;
        return out;
    }
    QStringList ranges;
    QMetaObject::Connection connection;
};

} // namespace SymmetryThreadTestSupport
