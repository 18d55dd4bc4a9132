// What one wrapping measured about itself: time per phase, node counts per
// level and every solve's iterations and stop reason. Filled by the driver and
// the ICP loop on the worker's thread; read after the run. A plain value.
#pragma once

#include <QString>
#include <QVector>

namespace Wrapping {

struct SolveRecord
{
    int level = 0;
    int icpIteration = 0;
    int maxIterations = 0;
    int iterations = 0;
    int stopReason = 0;
    int blocks = 0;
    double seconds = 0.0;
    int iterativeIterations = 0; // conjugate-gradient iterations of its steps
};

struct WrappingStatistics
{
    QVector<int> nodeCounts;              // coarsest level first
    QVector<double> graphSecondsPerLevel; // coarsest level first
    double scanTreeSeconds = 0.0;
    double setupSeconds = 0.0; // half-edge mesh, neighbours, control points (the scan tree is built beside the levels)
    double graphSeconds = 0.0;
    double closestPointsSeconds = 0.0;
    double assemblySeconds = 0.0;
    double solveSeconds = 0.0;           // whole solver calls, Jacobian included
    double jacobianSeconds = 0.0;        // the solver's Jacobian evaluations
    double normalEquationsSeconds = 0.0; // J^T J and J^T e
    double factorisationSeconds = 0.0;   // step solves: CHOLMOD analyses, factorisations, solves; iterative solves
    int iterativeSolves = 0;             // steps solved by conjugate gradients
    int iterativeIterations = 0;
    int iterativeFailures = 0; // iterative solves that did not converge (rejected steps)
    double deformationSeconds = 0.0;
    double totalSeconds = 0.0;
    QVector<SolveRecord> solves;
};

} // namespace Wrapping
