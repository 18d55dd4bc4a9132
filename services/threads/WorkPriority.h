// The scheduling priority of work threads: every thread that computes for a page (the
// worker threads startWorkerThread starts, the texture projection's pool threads, and
// the OpenMP and BLAS teams those start) runs below the GUI thread, so that a click is
// answered at once while the work takes every processor. On an idle machine the work
// loses nothing: a lower priority only decides who runs first when processors are short.
//
// On Linux a work thread gets a nice value kWorkNiceIncrement above the process's main
// thread (the GUI thread), at most 19. The nice value belongs to one thread there, and a
// thread starts with the nice value of the thread that creates it: the OpenMP team a
// lowered thread opens (libgomp keeps a team per thread that opens one) and the BLAS
// threads OpenBLAS adds from it are lowered with it. Raising a nice value back needs a
// privilege the program does not have, so a lowered thread stays lowered: lower only
// threads that do nothing but work. Elsewhere both calls do nothing.
//
// Either may be called from any thread; neither fails (the kernel refuses no increase
// of one's own nice value, and should it, the thread runs on at its priority).
#pragma once

namespace Velm {

// How far a work thread's nice value lies above the GUI thread's: nice(1)'s own step,
// enough that the GUI thread takes about nine tenths of a processor it shares with a
// work thread (the kernel's weights of nice 0 and 10: 1024 and 110).
constexpr int kWorkNiceIncrement = 10;

// Lowers the calling thread to the work priority, once: a thread already there (or
// lower) is left as it is, so the call may open every task a pooled thread runs. On the
// process's main thread, which runs the GUI, it does nothing.
void lowerThreadPriorityForWork();

// Lowers every thread of the process but the calling one to the work priority. Call it
// first thing in main of every program that runs work on the threads above, while the
// only other threads are those libraries started as they loaded: OpenBLAS starts its
// team of BLAS threads so, from the main thread, before main runs. Left at the main
// thread's priority they would stand above the work threads they serve, and their
// spinning while they wait for a next call would take the processors from the work.
void lowerThreadsStartedBeforeMain();

} // namespace Velm
