// The scheduling of work threads: every thread that computes for a page (the worker
// threads startWorkerThread starts, the texture projection's threads, and the OpenMP and
// BLAS teams those start) runs in the kernel's batch class (SCHED_BATCH) at the nice
// value it inherited. Its share of the processors stays that of any thread of normal
// priority, so a wrap beside other busy programs (a host rendering, a browser, a build)
// keeps its speed. What it gives up is the preference at wake-up: a work thread that
// wakes (an OpenMP team at its next loop, a BLAS thread at its next call) does not push
// the running thread off its processor, while the GUI thread, which stays in the normal
// class, still does when a click wakes it. A quick answer to a click needs the rest from
// the GUI side: the window draws little while work runs (the status line's repaints are
// spaced, the wrap's previews paced).
//
// Why not a higher nice value: the kernel weighs a thread at nice 10 at a tenth of one at
// nice 0, so beside busy programs of normal priority the work got a tenth of their share
// (a wrap five times slower beside three busy processes on three processors), while on an
// idle machine neither choice changes anything.
//
// On Linux the class belongs to one thread, and a thread starts in the class of the
// thread that creates it: the OpenMP team a work thread opens (libgomp keeps a team per
// thread that opens one) and the BLAS threads OpenBLAS adds from it are in it too. Going
// back to the normal class needs no privilege, but nothing here does it: put only threads
// that do nothing but work there. Elsewhere both calls do nothing.
//
// Either may be called from any thread; neither fails (should the kernel refuse, the
// thread runs on as it is).
#pragma once

namespace Velm {

// Puts the calling thread into the work's class, once: a thread already there (or in
// another class than the normal one) is left as it is, so the call may open every task
// a pooled thread runs. On the process's main thread, which runs the GUI, it does nothing.
void lowerThreadPriorityForWork();

// Puts every thread of the process but the calling one into the work's class. Call it
// first thing in main of every program that runs work on the threads above, while the
// only other threads are those libraries started as they loaded: OpenBLAS starts its
// team of BLAS threads so, from the main thread, before main runs. Left in the normal
// class they would, once woken for a call, push the work threads they serve (and the GUI
// thread) off their processors.
void lowerThreadsStartedBeforeMain();

} // namespace Velm
