#pragma once
// Process-wide revision numbers: every call returns a number never returned
// before, so that caches keyed by them never mistake a new buffer (perhaps at
// a reused address) or new content for the old. GUI thread.
#include <QtGlobal>

namespace Velm {

quint64 nextRevision();

} // namespace Velm
