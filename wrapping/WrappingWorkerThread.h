// Runs a wrapping worker on a thread of its own with the wiring the wrapping
// page uses: the thread's start runs the worker; finished reaches the
// receiver through a blocking queued connection, so the worker waits until
// the receiver's thread has taken the result; once start() has returned the
// worker is deleted on its thread, its end stops the thread, and the thread is
// deleted on the context's thread before done.
//
// Intermediate shapes do not pile up on the receiver's thread: the worker
// leaves each one in a slot that keeps only the newest, at most one delivery
// is queued at a time, and the next shape is shown only after a pause of at
// least kPreviewPauseMilliseconds and kPreviewPauseFactor times the time the
// receiver's thread spent on the last one, its drawing included (as far as it
// happens before the thread turns to other events). A software renderer
// rasterises on every processor while the receiver's thread waits for it, so
// the pause is a multiple of that time. A slow view thus shows fewer shapes
// instead of queueing copies of them and holding back the fit; no shape is
// shown after the result.
//
// Call on the thread that owns context (the GUI thread). The worker must have
// no parent; it and the thread are gone once done has been called, whatever
// order the threads run in. When the context is destroyed first, no handler
// runs and the thread still deletes itself. The handlers run on the context's
// thread.
#pragma once

#include <QVector3D>
#include <QVector>

#include <functional>

class QObject;
class QThread;

namespace Velm {

class WrappingWorker;

constexpr int kPreviewPauseMilliseconds = 500;
constexpr int kPreviewPauseFactor = 4;

struct WrappingThreadHandlers
{
    std::function<void(const QVector<QVector3D>& vertices)> finished;
    std::function<void(const QString& message)> failed;
    std::function<void(const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes)> updated;
    std::function<void()> done; // after the thread has stopped
};

QThread* startWrappingWorkerThread(WrappingWorker* worker, QObject* context, const WrappingThreadHandlers& handlers);

} // namespace Velm
