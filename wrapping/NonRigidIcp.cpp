#include "wrapping/NonRigidIcp.h"

#include "optimization/BlasThreads.h"
#include "optimization/ProblemBlockType.h"
#include "optimization/SparseLMBackend.h"
#include "services/threads/CancelToken.h"
#include "wrapping/DeformationGraphLevels.h"
#include "wrapping/EmbeddedDeformation.h"
#include "wrapping/FindClosestPointsFunctorWithFilteringHeuristics.h"
#include "wrapping/OFNRRCallback.h"
#include "wrapping/OptimizationUpdateCallback.h"
#include "wrapping/ProblemAssembly.h"

#include <QDebug>
#include <QElapsedTimer>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace Wrapping {

namespace {

bool allFinite(const QVector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Stops after which the variables hold the last accepted step and may be used:
// convergence, the iteration cap, and the two ways the damping search gives up
// once no step lowers the error any more.
bool usableStop(int stopReason)
{
    return stopReason == SPLM_STOP_SMALL_GRADIENT || stopReason == SPLM_STOP_SMALL_STEP || stopReason == SPLM_STOP_ITMAX
           || stopReason == SPLM_STOP_SMALL_RESIDUAL || stopReason == SPLM_STOP_SINGULAR
           || stopReason == SPLM_STOP_DAMPING_OVERFLOW;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) * 1e-9;
}

// The OpenMP teams of one solve (normal equations, products, block
// evaluation): every processor the process may run on (solverTeamSize), or,
// with fullTeams false, the runtime's dynamic teams. Both settings belong to
// the calling thread.
class OpenMpTeamsScope
{
public:
    explicit OpenMpTeamsScope(bool fullTeams)
        : previousDynamic(omp_get_dynamic()), previousThreads(omp_get_max_threads())
    {
        if (fullTeams) {
            omp_set_dynamic(0);
            omp_set_num_threads(SparseLMBackend::solverTeamSize(0));
        } else {
            omp_set_dynamic(1);
        }
    }
    ~OpenMpTeamsScope()
    {
        omp_set_num_threads(previousThreads);
        omp_set_dynamic(previousDynamic);
    }
    OpenMpTeamsScope(const OpenMpTeamsScope&) = delete;
    OpenMpTeamsScope& operator=(const OpenMpTeamsScope&) = delete;

private:
    int previousDynamic;
    int previousThreads;
};

// Passes the solver's signs of work on to the callback, at most every
// quarter second, with their count since the solve began.
struct SolverActivity
{
    OFNRRCallback* callback = nullptr;
    QElapsedTimer sinceLast;
    int steps = 0;

    static void report(void* data)
    {
        auto* activity = static_cast<SolverActivity*>(data);
        ++activity->steps;
        if (activity->sinceLast.isValid() && activity->sinceLast.elapsed() < 250)
            return;
        activity->sinceLast.start();
        activity->callback->onSolverWorking(activity->steps);
    }
};

// Whether a system of this many unknowns has its steps solved iteratively.
bool solvedIteratively(const SparseLMBackend::IterativeStepSolve* stepSolve, std::int64_t unknowns)
{
    return stepSolve && stepSolve->minimumUnknowns > 0 && unknowns >= stepSolve->minimumUnknowns;
}

} // namespace

SparseLMBackend::IterativeStepSolve defaultStepSolve()
{
    SparseLMBackend::IterativeStepSolve solve;
    solve.minimumUnknowns = iterativeStepMinimumUnknowns;
    solve.modelTolerance = iterativeStepModelTolerance;
    return solve;
}

float stepThreshold(int i, int m, float maxDp, float minDp)
{
    if (m < 2)
        return minDp;
    return (1.0f - float(i) / float(m - 1)) * (maxDp - minDp) + minDp;
}

IcpOutcome solveIcpIteration(const QVector<QVector3D>& nodePositions, const Velm::VCompressedRows<int>& vertexNodes,
                             const Velm::VCompressedRows<float>& vertexWeights,
                             const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& restVertices,
                             const QVector<int>& pairSourceIndices, const QVector<QVector3D>& pairTargetPositions,
                             const QVector<QVector3D>& pairTargetNormals, const ControlPoints& controls,
                             QVector<double>& variables, QVector<double>& blockData, int maxIterations,
                             float point2PointWeight, float point2PlaneWeight, float smoothWeight,
                             float controlPointWeight, float dp, bool verbose, SparseLMBackend::HessianPattern& pattern,
                             OptimizationUpdateCallback* observer, SolveRecord* record, WrappingStatistics* statistics,
                             SparseLMBackend::SymbolicAnalysisCache* analysisCache, const SolveThreading& threading,
                             SmoothnessBlocks* smoothness, const SparseLMBackend::IterativeStepSolve* stepSolve,
                             const Velm::CancelToken& cancel)
{
    IcpOutcome outcome;
    if (variables.isEmpty() || maxIterations <= 0)
        return outcome; // nothing to move, or no iteration allowed: the variables stay

    QElapsedTimer timer;
    timer.start();
    blockData.resize(0);
    SmoothBlockType smoothType = makeSmoothBlockType(smoothWeight);
    QVector<PointToPointPointToPlaneBlockType> closestPointTable;
    QVector<PointOnTriangleBlockType> controlPointTable;
    QVector<Block::BlockTypeBlock> blocks;
    if (smoothness && smoothness->weight == smoothWeight) {
        const int smoothCount = smoothness->blockCount();
        blocks.reserve(controls.targets.size() + pairSourceIndices.size() + smoothCount);
        buildFittingBlocks(vertexNodes, vertexWeights, nodePositions, pairSourceIndices, restVertices,
                           pairTargetPositions, pairTargetNormals, controls.cornerIndices, controls.cornerWeights,
                           controls.targets, point2PointWeight, point2PlaneWeight, controlPointWeight,
                           closestPointTable, controlPointTable, blocks, blockData);
        // Appending a fine level's smoothness blocks and checking the problem
        // take a second: not after a cancel.
        if (cancel.isCancelled()) {
            outcome.cancelled = true;
            return outcome;
        }
        const int firstSmooth = blocks.size();
        const Block::BlockTypeBlock* smooth = smoothness->blocks.constData() + smoothness->firstBlock;
        for (int b = 0; b < smoothCount; ++b)
            blocks.append(smooth[b]);
        // The level keeps this list instead of a second copy of its
        // smoothness blocks; the previous round's list goes now.
        smoothness->blocks = blocks;
        smoothness->firstBlock = firstSmooth;
    } else {
        buildProblemBlocks(nodeGraph, nodePositions, vertexNodes, vertexWeights, pairSourceIndices, restVertices,
                           pairTargetPositions, pairTargetNormals, controls.cornerIndices, controls.cornerWeights,
                           controls.targets, point2PointWeight, point2PlaneWeight, smoothWeight, controlPointWeight,
                           smoothType, closestPointTable, controlPointTable, blocks, blockData);
    }
    if (cancel.isCancelled()) {
        outcome.cancelled = true;
        return outcome;
    }
    // The problem refuses blocks that list a variable twice, which only a
    // broken influence table would make; that ends this fit, not the process.
    std::unique_ptr<OptimizationFramework::ProblemBlockType> problemHolder;
    try {
        problemHolder = std::make_unique<OptimizationFramework::ProblemBlockType>(blocks);
    } catch (const char* message) {
        outcome.ok = false;
        outcome.error = QStringLiteral("The fitting problem is invalid: %1").arg(QString::fromUtf8(message));
        return outcome;
    }
    OptimizationFramework::ProblemBlockType& problem = *problemHolder;
    // The energy's block types keep no state between evaluations.
    problem.setConcurrentEvaluation(threading.concurrentBlocks);
    // A structure given to the cache stands for the pattern: no map pattern
    // is made (on the finest level it would take hundreds of megabytes).
    const bool givenStructure = analysisCache && analysisCache->givenStructure() && pattern.isEmpty();
    if (pattern.isEmpty() && !givenStructure)
        pattern = SparseLMBackend::computeHessianPattern(&problem, variables.size());
    if (statistics)
        statistics->assemblySeconds += seconds(timer);
    if (cancel.isCancelled()) {
        outcome.cancelled = true;
        return outcome;
    }

    // Fewer residuals than variables (a tree-shaped graph and no pair left)
    // carry too little to fit; the solver would refuse them as an error.
    if (problem.residualCount() < variables.size()) {
        qDebug() << "Too few residuals to solve:" << problem.residualCount() << "for" << variables.size()
                 << "variables; the level keeps its transforms";
        return outcome;
    }

    // Step threshold as the solver wants it: the float widened to double;
    // the difference step likewise (unused by the CHOLMOD path).
    const double options[6] = {1e-9, 1e-4, double(dp), 0.0, double(0.001f), 1.0};
    const QVector<double> before = variables;
    timer.restart();
    SparseLMBackend::SolveReport report;
    {
        OpenMpTeamsScope teams(threading.fullTeams);
        report = SparseLMBackend::solveSparseLM(&problem, maxIterations, verbose, &variables,
                                                givenStructure ? nullptr : &pattern, observer, options,
                                                threading.blasThreads, analysisCache, stepSolve, cancel);
    }
    const double solveSeconds = seconds(timer);
    if (verbose)
        qDebug() << "elapsed" << solveSeconds;
    if (statistics) {
        statistics->solveSeconds += solveSeconds;
        statistics->jacobianSeconds += report.jacobianSeconds;
        statistics->normalEquationsSeconds += report.normalEquationsSeconds;
        statistics->factorisationSeconds += report.linearSolveSeconds;
        statistics->iterativeSolves += report.iterativeSolves;
        statistics->iterativeIterations += report.iterativeIterations;
        statistics->iterativeFailures += report.iterativeFailures;
    }
    if (record) {
        record->maxIterations = maxIterations;
        record->iterations = report.iterations;
        record->stopReason = report.stopReason;
        record->blocks = blocks.size();
        record->seconds = solveSeconds;
        record->iterativeIterations = report.iterativeIterations;
    }
    if (report.stopReason == SPLM_STOP_CANCELLED || cancel.isCancelled()) {
        variables = before;
        outcome.cancelled = true;
    } else if (!usableStop(report.stopReason) || !allFinite(variables)) {
        variables = before;
        outcome.ok = false;
        outcome.error =
            QStringLiteral("The solver could not fit the mesh (%1).")
                .arg(report.message.isEmpty() ? SparseLMBackend::stopReasonText(report.stopReason) : report.message);
    }
    return outcome;
}

IcpOutcome runNonRigidIcp(const ControlPoints& controls, const Velm::VCompressedRows<int>& vertexNodes,
                          const Velm::VCompressedRows<float>& vertexWeights,
                          const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                          const QVector<QVector3D>& restVertices, const QVector<QVector3D>& scanVertices,
                          const QVector<QVector3D>& scanNormals, ICPRoutine::FindClosestPointsFunctor* closestPoints,
                          const IcpSettings& settings, QVector<QVector3D>& currentVertices,
                          QVector<QVector3D>& translations, QVector<QVector3D>& rotations, OFNRRCallback* callback,
                          WrappingStatistics* statistics, SparseLMBackend::SymbolicAnalysisCache* levelCache)
{
    IcpOutcome outcome;
    // The normal-equation structure stays for the whole level, and so does
    // its analysis; it is made from flat arrays, no map pattern.
    SparseLMBackend::HessianPattern pattern;
    SparseLMBackend::SymbolicAnalysisCache ownCache;
    SparseLMBackend::SymbolicAnalysisCache& analysisCache = levelCache ? *levelCache : ownCache;
    if (!analysisCache.givenStructure())
        analysisCache.setLowerStructure(
            SparseLMBackend::nodeGraphLowerStructure(nodeGraph, vertexNodes, controls.cornerIndices, &settings.cancel));
    QVector<double> variables;
    EmbeddedDeformation::nodeTransformsToVariables(translations, rotations, variables);
    QVector<double> blockData;
    QVector<int> pairs;
    QElapsedTimer smoothnessTimer;
    smoothnessTimer.start();
    SmoothnessBlocks smoothness;
    // Cut short by a cancel, the blocks are never used: the first round's
    // read of the cancel ends the level.
    buildSmoothnessBlocks(nodeGraph, nodePositions, settings.smoothWeight, smoothness, &settings.cancel);
    if (statistics)
        statistics->assemblySeconds += seconds(smoothnessTimer);

    SolverActivity activity;
    activity.callback = callback;
    SparseLMBackend::IterativeStepSolve stepSolve = settings.stepSolve;
    if (callback) {
        stepSolve.working = SolverActivity::report;
        stepSolve.workingData = &activity;
    }

    const int m = settings.nICPIterations;
    if (callback)
        callback->setIcpIterationCount(m);
    const Velm::CancelToken& cancel = settings.cancel;
    for (int i = 0; i < m; ++i) {
        if (cancel.isCancelled()) {
            outcome.cancelled = true;
            return outcome;
        }
        if (callback)
            callback->setIcpIterationIndex(i);
        const int maxIterations = i == m - 1 ? settings.nEndLevMarIters : settings.nUsualLevMarIters;
        const float dp = stepThreshold(i, m, settings.maxDp, settings.minDp);

        QElapsedTimer timer;
        timer.start();
        closestPoints->findClosestPoints(currentVertices, scanVertices, pairs);
        // A search cut short by the cancel leaves pairs that must not be fitted.
        if (cancel.isCancelled()) {
            outcome.cancelled = true;
            return outcome;
        }
        QVector<int> sourceIndices, targetIndices;
        sourceIndices.reserve(pairs.size());
        targetIndices.reserve(pairs.size());
        for (int j = 0; j < pairs.size(); ++j) {
            if (pairs[j] != -1) {
                sourceIndices.append(j);
                targetIndices.append(pairs[j]);
            }
        }
        const QVector<QVector3D> targetPositions = DeformationGraphRoutine::gatherPoints(scanVertices, targetIndices);
        const QVector<QVector3D> targetNormals = DeformationGraphRoutine::gatherPoints(scanNormals, targetIndices);
        if (statistics)
            statistics->closestPointsSeconds += seconds(timer);

        OptimizationUpdateCallback observer(&vertexNodes, &vertexWeights, &nodePositions, &restVertices, 1.0f, callback,
                                            &cancel);
        qDebug() << "ICP Iter" << i << "Dp" << dp;
        if (callback)
            callback->setOptimizationIterationCount(maxIterations);
        activity.steps = 0;
        SolveRecord record;
        record.level = settings.level;
        record.icpIteration = i;
        const IcpOutcome solved = solveIcpIteration(
            nodePositions, vertexNodes, vertexWeights, nodeGraph, restVertices, sourceIndices, targetPositions,
            targetNormals, controls, variables, blockData, maxIterations, settings.point2PointWeight,
            settings.point2PlaneWeight, settings.smoothWeight, settings.controlPointWeight, dp, true, pattern,
            &observer, &record, statistics, &analysisCache, settings.threading, &smoothness, &stepSolve, cancel);
        if (statistics)
            statistics->solves.append(record);
        if (!solved.ok || solved.cancelled)
            return solved;
        if (callback)
            callback->onIcpIterationFinished();

        timer.restart();
        EmbeddedDeformation::variablesToNodeTransforms(variables, translations, rotations);
        currentVertices = EmbeddedDeformation::deformVertices(vertexNodes, vertexWeights, nodePositions, translations,
                                                              rotations, restVertices);
        if (statistics)
            statistics->deformationSeconds += seconds(timer);
        if (callback)
            observer(variables.constData(), variables.size(), 0);
    }
    return outcome;
}

void prepareLevelAnalysis(const Velm::VCompressedRows<int>& nodeGraph, const Velm::VCompressedRows<int>& vertexNodes,
                          const QVector<int>& cornerIndices, SparseLMBackend::SymbolicAnalysisCache& levelCache,
                          const SparseLMBackend::IterativeStepSolve& stepSolve, const Velm::CancelToken* cancel)
{
    try {
        SparseLMBackend::SymbolicAnalysisCache::LowerStructure structure =
            SparseLMBackend::nodeGraphLowerStructure(nodeGraph, vertexNodes, cornerIndices, cancel);
        if (Velm::isCancelled(cancel)) {
            levelCache.clear();
            return;
        }
        levelCache.setLowerStructure(std::move(structure));
        // An iteratively solved level never factorises: no analysis, none
        // of the factor's memory.
        if (!solvedIteratively(&stepSolve, 6 * std::int64_t(nodeGraph.rowCount())))
            levelCache.prepare();
    } catch (const std::bad_alloc&) {
        // Out of memory now: the level's first solve analyses for itself.
        levelCache.clear();
    }
}

} // namespace Wrapping
