#include "optimization/BlasThreads.h"

extern "C" {
void openblas_set_num_threads(int threads);
int openblas_get_num_threads(void);
}

namespace SparseLMBackend {

BlasThreadScope::BlasThreadScope(int threads)
{
    if (threads <= 0)
        return;
    m_previous = openblas_get_num_threads();
    if (m_previous != threads) {
        openblas_set_num_threads(threads);
        m_changed = true;
    }
}

BlasThreadScope::~BlasThreadScope()
{
    if (m_changed)
        openblas_set_num_threads(m_previous);
}

int BlasThreadScope::currentThreads() { return openblas_get_num_threads(); }

} // namespace SparseLMBackend
