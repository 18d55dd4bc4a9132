#pragma once
// Process-wide receiver of progress reports. Computations on any thread report
// through the free functions of ProgressNotify.h, which post events here; this
// object turns them into signals on the thread it lives on: the thread of the
// application object (the GUI thread), also when a worker reaches it first;
// before the application object exists it stays on the creating thread. The
// instance is created on first use and lives until the
// process ends; release() exists for completeness and is not used by the
// application. Every event sent to the notifier is swallowed, whatever its type.

#include <QObject>
#include <QString>

class ProgressNotifier : public QObject
{
    Q_OBJECT

public:
    // Thread-safe; creates the notifier on the calling thread at the first call.
    static ProgressNotifier* instance();
    // Deletes the instance; only safe when no other thread may report any more.
    static void release();

    bool event(QEvent* e) override;

signals:
    void rangeChanged(QString text, int minimum, int maximum);
    void valueChanged(QString text, int value);
    void finished();

private:
    ProgressNotifier() = default;
};
