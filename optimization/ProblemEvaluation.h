#pragma once
// The two problem-wide loops the solver runs every iteration: all residuals,
// and the values of the sparse Jacobian on a fixed compressed-row structure.
// Each call allocates its scratch arrays once and reuses them for every
// block (per thread). A problem that evaluates its blocks concurrently has
// them spread over the OpenMP threads, with the same results to the bit.
// Exceptions of the problem pass through to the caller. cancel is read before
// every block (each takes microseconds): once it reads true the blocks not yet
// begun are skipped, the call returns false and what was written is not to be
// used.

#include "optimization/Problem.h"
#include "services/threads/CancelToken.h"

namespace OptimizationFramework {

bool computeProblemResiduals(const double* variables, double* residuals, Problem* problem,
                             const Velm::CancelToken& cancel = Velm::CancelToken());

} // namespace OptimizationFramework

// values[s] for every stored entry: the derivative of that row's residual by
// that column's variable. The structure must be the one that
// OptimizationFramework::computeJacobianPattern gives for the same problem
// (each row lists exactly its block's variables, in any order).
bool assembleSparseJacobian(OptimizationFramework::Problem* problem, const double* variables, const int* rowPointers,
                            const int* columnIndices, double* values,
                            const Velm::CancelToken& cancel = Velm::CancelToken());
