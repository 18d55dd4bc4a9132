/*
 * Counts the live scopes under one mutex: the count leaving zero saves the OpenMP level limit and
 * sets it to 0, and the count returning to zero puts the saved limit back.
 */
#include "optimization/SerialOpenMpScope.h"

#include <omp.h>

#include <mutex>

namespace SparseLMBackend {

namespace {

std::mutex scopeMutex;
int openScopes = 0;
int savedMaxActiveLevels = 1;

} // namespace

SerialOpenMpScope::SerialOpenMpScope()
{
    std::lock_guard<std::mutex> lock(scopeMutex);
    if (openScopes++ == 0) {
        savedMaxActiveLevels = omp_get_max_active_levels();
        omp_set_max_active_levels(0);
    }
}

SerialOpenMpScope::~SerialOpenMpScope()
{
    std::lock_guard<std::mutex> lock(scopeMutex);
    if (--openScopes == 0)
        omp_set_max_active_levels(savedMaxActiveLevels);
}

} // namespace SparseLMBackend
