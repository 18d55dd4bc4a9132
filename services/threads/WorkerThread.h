// Runs a worker object on a thread of its own, in the one order every long
// computation of the application (symmetry detection, wrapping, lattice) uses:
//
//   thread started -> run() on the worker's thread, put in the work's scheduling
//                     class first (services/threads/WorkPriority.h), so that the
//                     worker and the teams it starts leave the GUI thread its
//                     processor at their wake-ups
//   run() returned -> the worker is deleted on its thread, and its deletion
//                     stops the thread (a deleteLater would wait for the
//                     thread's loop, which a quit sent earlier can overtake,
//                     and the worker would then die after the thread's
//                     finished, racing with whoever reacts to it)
//   thread ended   -> on the context's thread: the thread is deleted, then done
//
// So once done runs, the worker and the thread are gone, whatever order the
// threads run in. The caller connects the worker's signals before the call:
// the result through a blocking queued connection, so that run() returns only
// once the receiver's thread has taken it (that thread must then never wait
// for the worker). Without a context, or when the context is destroyed before
// the thread ends, done does not run and the thread deletes itself.
//
// Call on the context's thread (the GUI thread). The worker must have no
// parent; nobody may keep a pointer to it once the thread has started.
#pragma once

#include <functional>

class QObject;
class QThread;

namespace Velm {

QThread* startWorkerThread(QObject* worker, std::function<void()> run, QObject* context = nullptr,
                           std::function<void()> done = {});

} // namespace Velm
