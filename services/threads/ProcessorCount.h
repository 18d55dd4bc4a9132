// How many processors the calling process may run on: those of its affinity mask, which
// taskset, a container's processor set or a cgroup's cpuset narrow. Work that starts one
// thread per processor sizes itself by this: Qt 5's QThread::idealThreadCount() counts
// every processor of the machine, also those the process is kept off, and as many
// threads on fewer processors only take turns with each other and with the GUI thread.
// OpenMP (libgomp) and OpenBLAS look at the mask themselves.
//
// Any thread; never fails: at least 1, the machine's count where the mask cannot be read.
#pragma once

namespace Velm {

int processorsForWork();

} // namespace Velm
