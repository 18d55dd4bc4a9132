/*
 * Counts up from 1, so 0 is never handed out.
 */
#include "gl/Revisions.h"

namespace Velm {

quint64 nextRevision()
{
    static quint64 counter = 0;
    return ++counter;
}

} // namespace Velm
