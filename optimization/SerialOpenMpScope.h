#pragma once
// Keeps every OpenMP region that starts during its lifetime to one thread.
//
// CHOLMOD's supernodal factorisation opens OpenMP teams of its own around
// the BLAS calls of large supernodes. Once BLAS itself runs on several
// threads those teams only oversubscribe the processors, and a busy machine
// then waits for descheduled spinning threads (a factorisation measured 10
// to 20 times slower). The scope sets the runtime's maximum of active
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
