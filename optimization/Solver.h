#pragma once
// OptimizationFramework::Solver: abstract solver of a Problem, instantiated
// for double. Solves run on the caller's thread; the solver owns neither the
// problem, the variables nor the observer.

#include "optimization/OptimizationUpdateFunctor.h"
#include "optimization/Problem.h"

#include <QVector>

namespace OptimizationFramework {

template <typename Scalar>
class Solver
{
public:
    virtual ~Solver() = default;
    virtual void prepare() = 0;
    // Returns true when the run ended normally (converged or iteration limit).
    virtual bool solve(Problem* problem, QVector<Scalar>* variables) = 0;
    virtual void setUpdateFunctor(OptimizationUpdateFunctor* functor) = 0;
    // Largest number of iterations of later solves.
    virtual void setMaxIterations(int maxIterations) = 0;
};

} // namespace OptimizationFramework
