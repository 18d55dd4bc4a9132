#pragma once
// OptimizationFramework::OptimizationUpdateFunctor: observer of a solve,
// called on the solver's thread at the end of every Levenberg-Marquardt
// iteration that reached the step search, with the current variables and the
// iteration's stop code (0 while the run goes on). It cannot stop the run
// and must return before the solver continues. The caller owns it.

namespace OptimizationFramework {

class OptimizationUpdateFunctor
{
public:
    virtual ~OptimizationUpdateFunctor() = default;
    virtual void operator()(const double* variables, int variableCount, int stopCode) = 0;
};

} // namespace OptimizationFramework
