#pragma once
// How often the symmetry search's passes over a whole mesh read their cancel:
// building the neighbour table and the two topologies, the joined-faces test,
// a round of the vertex classes, a walk. One such pass over a mesh of a
// million vertices takes from a tenth of a second to over half a second, so
// each reads its token every few thousand elements, which take well under a
// millisecond; a read costs an atomic load, nothing measurable at that stride.

#include "services/threads/CancelToken.h"

namespace TopologicalSymmetry {

constexpr int kElementsPerCancelRead = 4096;

// Whether a pass at its element-th element is to stop: reads the token only
// on every kElementsPerCancelRead-th element.
inline bool cancelledAtStride(long long element, const Velm::CancelToken& cancel)
{
    return element % kElementsPerCancelRead == 0 && cancel.isCancelled();
}

} // namespace TopologicalSymmetry
