#pragma once
// SparseLMBackend::SolveContext: what solveSparseLM hands to every callback
// of the core. Lives on the solver's stack for one solve; pointers are not
// owned. A callback that catches an exception of the problem records its
// text here so that the solve can report an invalid problem.

#include "mesh/VCompressedRows.h"
#include "optimization/HessianPattern.h"
#include "optimization/OptimizationUpdateFunctor.h"
#include "optimization/Problem.h"
#include "optimization/SymbolicAnalysisCache.h"
#include "services/threads/CancelToken.h"

#include <QString>
#include <QtGlobal>

namespace SparseLMBackend {

struct SolveContext
{
    OptimizationFramework::Problem* problem = nullptr;
    HessianPattern* hessianPattern = nullptr;
    qint64 jacobianMilliseconds = 0;
    // The core's Jacobian arrays the structure was last written into: it
    // stays the same through a solve, so later evaluations write values only
    // (other arrays get the structure written anew).
    const int* jacobianRowsWritten = nullptr;
    const int* jacobianColumnsWritten = nullptr;
    OptimizationFramework::OptimizationUpdateFunctor* updateFunctor = nullptr;
    // Kept by the caller across solves of one pattern, or null.
    SymbolicAnalysisCache* cache = nullptr;
    // The solve's stop request, read by the block loops.
    Velm::CancelToken cancel;
    // Told after every complete evaluation of the residuals or the Jacobian
    // and after every conjugate-gradient iteration (IterativeStepSolve's
    // working), or null.
    void (*working)(void* data) = nullptr;
    void* workingData = nullptr;

    bool failed = false;
    QString failure;
};

} // namespace SparseLMBackend
