/*
 * Reads the calling thread's affinity mask, with Qt's count as the fallback.
 */
#include "services/threads/ProcessorCount.h"

#include <QThread>

#include <algorithm>

#ifdef __linux__
#include <sched.h>
#endif

namespace Velm {

int processorsForWork()
{
#ifdef __linux__
    cpu_set_t processors;
    CPU_ZERO(&processors);
    // The call fails when the kernel's mask is larger than cpu_set_t.
    if (sched_getaffinity(0, sizeof processors, &processors) == 0)
        return std::max(1, CPU_COUNT(&processors));
#endif
    return std::max(1, QThread::idealThreadCount());
}

} // namespace Velm
