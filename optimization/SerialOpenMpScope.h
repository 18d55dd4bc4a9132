#pragma once
// Keeps every OpenMP region that starts during its lifetime to one thread.
//
// CHOLMOD's supernodal factorisation opens OpenMP teams of four of its own
// for the copies around the BLAS calls of large supernodes. They gain little
// on a quiet machine, oversubscribe the processors once BLAS runs on several
// threads, and on a busy machine wait for descheduled spinning threads (a
// factorisation measured tens of times slower). The scope sets the runtime's maximum of active
// parallel levels to zero, which libgomp keeps process-wide: regions opened
// meanwhile on other threads run serially as well, correctly but slower, so
// hold it around the factorisation only. Scopes may overlap on several
// threads: the first one in saves the setting and the last one out restores
// it. Never fails.

namespace SparseLMBackend {

class SerialOpenMpScope
{
public:
    SerialOpenMpScope();
    ~SerialOpenMpScope();
    SerialOpenMpScope(const SerialOpenMpScope&) = delete;
    SerialOpenMpScope& operator=(const SerialOpenMpScope&) = delete;
};

} // namespace SparseLMBackend
