#include "wrapping/NonRigidIcp.h"

#include "optimization/BlasThreads.h"
#include "optimization/ProblemBlockType.h"
#include "optimization/SparseLMBackend.h"
#include "services/threads/CancelToken.h"
#include "services/threads/LateRelease.h"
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

// What one round fits: the level's graph and influences, the pairs and control
// points, and the energy's weights.
struct RoundInputs
{
    const QVector<QVector3D>& nodePositions;
    const Velm::VCompressedRows<int>& vertexNodes;
    const Velm::VCompressedRows<float>& vertexWeights;
    const Velm::VCompressedRows<int>& nodeGraph;
    const QVector<QVector3D>& restVertices;
    const QVector<int>& pairSourceIndices;
    const QVector<QVector3D>& pairTargetPositions;
    const QVector<QVector3D>& pairTargetNormals;
    const ControlPoints& controls;
    float point2PointWeight;
    float point2PlaneWeight;
    float smoothWeight;
    float controlPointWeight;
};

} // namespace

namespace detail {

// One round's residual blocks, the block-type tables they point into, and the
// problem over them. Never moved: the blocks point into it.
struct RoundProblem
{
    SmoothBlockType smoothType;
    QVector<PointToPointPointToPlaneBlockType> closestPointTable;
    QVector<PointOnTriangleBlockType> controlPointTable;
    QVector<Block::BlockTypeBlock> blocks;
    std::unique_ptr<OptimizationFramework::ProblemBlockType> problem;
};

} // namespace detail

namespace {

using detail::RoundProblem;

// What ended a step of a round: nothing (the next step may start), the run's
// cancel, or a problem that cannot be solved.
enum class RoundStep
{
    Done,
    Cancelled,
    Failed
};

// The round's blocks: fitting and control-point blocks, then the level's
// smoothness blocks (appended from smoothness when given for this weight, else
// built). Appending a fine level's smoothness blocks takes a second: not after
// a cancel.
RoundStep assembleRoundBlocks(const RoundInputs& in, SmoothnessBlocks* smoothness, RoundProblem& round,
                              QVector<double>& blockData, const Velm::CancelToken& cancel)
{
    const ControlPoints& controls = in.controls;
    round.smoothType = makeSmoothBlockType(in.smoothWeight);
    if (!smoothness || smoothness->weight != in.smoothWeight) {
        buildProblemBlocks(in.nodeGraph, in.nodePositions, in.vertexNodes, in.vertexWeights, in.pairSourceIndices,
                           in.restVertices, in.pairTargetPositions, in.pairTargetNormals, controls.cornerIndices,
                           controls.cornerWeights, controls.targets, in.point2PointWeight, in.point2PlaneWeight,
                           in.smoothWeight, in.controlPointWeight, round.smoothType, round.closestPointTable,
                           round.controlPointTable, round.blocks, blockData);
        return cancel.isCancelled() ? RoundStep::Cancelled : RoundStep::Done;
    }
    const int smoothCount = smoothness->blockCount();
    round.blocks.reserve(controls.targets.size() + in.pairSourceIndices.size() + smoothCount);
    buildFittingBlocks(in.vertexNodes, in.vertexWeights, in.nodePositions, in.pairSourceIndices, in.restVertices,
                       in.pairTargetPositions, in.pairTargetNormals, controls.cornerIndices, controls.cornerWeights,
                       controls.targets, in.point2PointWeight, in.point2PlaneWeight, in.controlPointWeight,
                       round.closestPointTable, round.controlPointTable, round.blocks, blockData);
    if (cancel.isCancelled())
        return RoundStep::Cancelled;
    const int firstSmooth = round.blocks.size();
    const Block::BlockTypeBlock* smooth = smoothness->blocks.constData() + smoothness->firstBlock;
    for (int b = 0; b < smoothCount; ++b)
        round.blocks.append(smooth[b]);
    // The level keeps this list instead of a second copy of its smoothness
    // blocks; the previous round's list goes now.
    smoothness->blocks = round.blocks;
    smoothness->firstBlock = firstSmooth;
    return cancel.isCancelled() ? RoundStep::Cancelled : RoundStep::Done;
}

// The problem over the round's blocks, and the level's normal-equation pattern
// when it has none yet. The problem refuses blocks that list a variable twice,
// which only a broken influence table would make; that ends this fit, not the
// process.
RoundStep makeRoundProblem(RoundProblem& round, const SolveThreading& threading, bool givenStructure, int variables,
                           SparseLMBackend::HessianPattern& pattern, IcpOutcome& outcome,
                           const Velm::CancelToken& cancel)
{
    try {
        round.problem = std::make_unique<OptimizationFramework::ProblemBlockType>(round.blocks);
    } catch (const char* message) {
        outcome.ok = false;
        outcome.error = QStringLiteral("The fitting problem is invalid: %1").arg(QString::fromUtf8(message));
        return RoundStep::Failed;
    }
    // The energy's block types keep no state between evaluations.
    round.problem->setConcurrentEvaluation(threading.concurrentBlocks);
    if (pattern.isEmpty() && !givenStructure)
        pattern = SparseLMBackend::computeHessianPattern(round.problem.get(), variables);
    return cancel.isCancelled() ? RoundStep::Cancelled : RoundStep::Done;
}

// Notes one solve's figures in the statistics and the record.
void recordSolve(const SparseLMBackend::SolveReport& report, double solveSeconds, int maxIterations, int blocks,
                 SolveRecord* record, WrappingStatistics* statistics)
{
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
        record->blocks = blocks;
        record->seconds = solveSeconds;
        record->iterativeIterations = report.iterativeIterations;
    }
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

namespace {

// One round's solve (as solveIcpIteration) into round, which the caller has
// emptied; the round's problem stays there whatever the outcome, and a
// cancelled solve's own arrays in cancelledArrays (null: the solve hands them
// over itself).
IcpOutcome solveRound(RoundProblem& round, const RoundInputs& in, QVector<double>& variables,
                      QVector<double>& blockData, int maxIterations, float dp, bool verbose,
                      SparseLMBackend::HessianPattern& pattern, OptimizationUpdateCallback* observer,
                      SolveRecord* record, WrappingStatistics* statistics,
                      SparseLMBackend::SymbolicAnalysisCache* analysisCache, const SolveThreading& threading,
                      SmoothnessBlocks* smoothness, const SparseLMBackend::IterativeStepSolve* stepSolve,
                      const Velm::CancelToken& cancel, Velm::LateReleaseItem* cancelledArrays)
{
    IcpOutcome outcome;
    if (variables.isEmpty() || maxIterations <= 0)
        return outcome; // nothing to move, or no iteration allowed: the variables stay

    QElapsedTimer timer;
    timer.start();
    blockData.resize(0);
    // A structure given to the cache stands for the pattern: no map pattern
    // is made (on the finest level it would take hundreds of megabytes).
    const bool givenStructure = analysisCache && analysisCache->givenStructure() && pattern.isEmpty();
    RoundStep step = assembleRoundBlocks(in, smoothness, round, blockData, cancel);
    if (step == RoundStep::Done)
        step = makeRoundProblem(round, threading, givenStructure, variables.size(), pattern, outcome, cancel);
    if (step == RoundStep::Done) {
        if (statistics)
            statistics->assemblySeconds += seconds(timer);
        // Fewer residuals than variables (a tree-shaped graph and no pair left)
        // carry too little to fit; the solver would refuse them as an error.
        OptimizationFramework::ProblemBlockType& problem = *round.problem;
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
            report = SparseLMBackend::solveSparseLM(
                &problem, maxIterations, verbose, &variables, givenStructure ? nullptr : &pattern, observer, options,
                threading.blasThreads, analysisCache, stepSolve, cancel, cancelledArrays);
        }
        const double solveSeconds = seconds(timer);
        if (verbose)
            qDebug() << "elapsed" << solveSeconds;
        recordSolve(report, solveSeconds, maxIterations, round.blocks.size(), record, statistics);
        if (report.stopReason == SPLM_STOP_CANCELLED) {
            variables = before;
            step = RoundStep::Cancelled;
        } else if (!usableStop(report.stopReason) || !allFinite(variables)) {
            variables = before;
            outcome.ok = false;
            outcome.error = QStringLiteral("The solver could not fit the mesh (%1).")
                                .arg(report.message.isEmpty() ? SparseLMBackend::stopReasonText(report.stopReason)
                                                              : report.message);
        }
    }
    outcome.cancelled = step == RoundStep::Cancelled;
    return outcome;
}

} // namespace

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
    const RoundInputs in{nodePositions,     vertexNodes,         vertexWeights,     nodeGraph, restVertices,
                         pairSourceIndices, pairTargetPositions, pairTargetNormals, controls,  point2PointWeight,
                         point2PlaneWeight, smoothWeight,        controlPointWeight};
    RoundProblem round;
    return solveRound(round, in, variables, blockData, maxIterations, dp, verbose, pattern, observer, record,
                      statistics, analysisCache, threading, smoothness, stepSolve, cancel, nullptr);
}

// The level's structures that every round reuses: the normal-equation pattern
// and analysis, the smoothness blocks and the variables' block data; the last
// round's problem, and what its solve left when the cancel stopped it. On the
// heap, so that what points into them stays put.
struct IcpLevelBuffers::Parts
{
    SparseLMBackend::HessianPattern pattern;
    SparseLMBackend::SymbolicAnalysisCache ownCache;
    SmoothnessBlocks smoothness;
    QVector<double> blockData;
    std::unique_ptr<detail::RoundProblem> round;
    Velm::LateReleaseItem cancelledSolve;
};

IcpLevelBuffers::IcpLevelBuffers() : m_parts(std::make_unique<Parts>()) {}

IcpLevelBuffers::~IcpLevelBuffers() = default;

void IcpLevelBuffers::clear()
{
    // The old parts go before the new ones are made.
    m_parts.reset();
    m_parts = std::make_unique<Parts>();
}

namespace {

// Pairs every current vertex with its scan point and gathers the pairs' targets.
void pairWithScan(ICPRoutine::FindClosestPointsFunctor* closestPoints, const QVector<QVector3D>& currentVertices,
                  const QVector<QVector3D>& scanVertices, const QVector<QVector3D>& scanNormals, QVector<int>& pairs,
                  QVector<int>& sourceIndices, QVector<QVector3D>& targetPositions, QVector<QVector3D>& targetNormals)
{
    closestPoints->findClosestPoints(currentVertices, scanVertices, pairs);
    QVector<int> targetIndices;
    sourceIndices.reserve(pairs.size());
    targetIndices.reserve(pairs.size());
    for (int j = 0; j < pairs.size(); ++j) {
        if (pairs[j] != -1) {
            sourceIndices.append(j);
            targetIndices.append(pairs[j]);
        }
    }
    targetPositions = DeformationGraphRoutine::gatherPoints(scanVertices, targetIndices);
    targetNormals = DeformationGraphRoutine::gatherPoints(scanNormals, targetIndices);
}

} // namespace

IcpOutcome runNonRigidIcp(const ControlPoints& controls, const Velm::VCompressedRows<int>& vertexNodes,
                          const Velm::VCompressedRows<float>& vertexWeights,
                          const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                          const QVector<QVector3D>& restVertices, const QVector<QVector3D>& scanVertices,
                          const QVector<QVector3D>& scanNormals, ICPRoutine::FindClosestPointsFunctor* closestPoints,
                          const IcpSettings& settings, QVector<QVector3D>& currentVertices,
                          QVector<QVector3D>& translations, QVector<QVector3D>& rotations, OFNRRCallback* callback,
                          WrappingStatistics* statistics, SparseLMBackend::SymbolicAnalysisCache* levelCache,
                          IcpLevelBuffers* buffers)
{
    const Velm::CancelToken& cancel = settings.cancel;
    IcpOutcome outcome;
    // The caller's buffers lose the level before's structures first.
    std::unique_ptr<IcpLevelBuffers> ownBuffers;
    if (buffers) {
        buffers->clear();
    } else {
        ownBuffers = std::make_unique<IcpLevelBuffers>();
        buffers = ownBuffers.get();
    }
    IcpLevelBuffers::Parts* level = &buffers->parts();
    // The normal-equation structure stays for the whole level, and so does
    // its analysis; it is made from flat arrays, no map pattern.
    SparseLMBackend::SymbolicAnalysisCache& analysisCache = levelCache ? *levelCache : level->ownCache;
    if (!analysisCache.givenStructure())
        analysisCache.setLowerStructure(
            SparseLMBackend::nodeGraphLowerStructure(nodeGraph, vertexNodes, controls.cornerIndices, cancel));
    QVector<double> variables;
    EmbeddedDeformation::nodeTransformsToVariables(translations, rotations, variables);
    QVector<int> pairs;
    QElapsedTimer smoothnessTimer;
    smoothnessTimer.start();
    // Cut short by a cancel, the blocks are never used: the first round's
    // read of the cancel ends the level.
    buildSmoothnessBlocks(nodeGraph, nodePositions, settings.smoothWeight, level->smoothness, cancel);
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
    for (int i = 0; i < m; ++i) {
        if (callback)
            callback->setIcpIterationIndex(i);
        const int maxIterations = i == m - 1 ? settings.nEndLevMarIters : settings.nUsualLevMarIters;
        const float dp = stepThreshold(i, m, settings.maxDp, settings.minDp);

        QElapsedTimer timer;
        timer.start();
        QVector<int> sourceIndices;
        QVector<QVector3D> targetPositions, targetNormals;
        pairWithScan(closestPoints, currentVertices, scanVertices, scanNormals, pairs, sourceIndices, targetPositions,
                     targetNormals);
        if (statistics)
            statistics->closestPointsSeconds += seconds(timer);
        // The round's one read of the cancel, after the search: the search
        // reads it before every query (so a cancel before the round ends it at
        // once), and pairs it cut short must not be fitted. The solve reads it
        // on and answers cancelled.
        if (cancel.isCancelled()) {
            outcome.cancelled = true;
            break;
        }

        OptimizationUpdateCallback observer(&vertexNodes, &vertexWeights, &nodePositions, &restVertices, 1.0f, callback,
                                            cancel);
        qDebug() << "ICP Iter" << i << "Dp" << dp;
        if (callback)
            callback->setOptimizationIterationCount(maxIterations);
        activity.steps = 0;
        SolveRecord record;
        record.level = settings.level;
        record.icpIteration = i;
        const RoundInputs in{nodePositions,
                             vertexNodes,
                             vertexWeights,
                             nodeGraph,
                             restVertices,
                             sourceIndices,
                             targetPositions,
                             targetNormals,
                             controls,
                             settings.point2PointWeight,
                             settings.point2PlaneWeight,
                             settings.smoothWeight,
                             settings.controlPointWeight};
        // The last round's problem goes before this one is built.
        level->round.reset();
        level->round = std::make_unique<RoundProblem>();
        outcome = solveRound(*level->round, in, variables, level->blockData, maxIterations, dp, true, level->pattern,
                             &observer, &record, statistics, &analysisCache, settings.threading, &level->smoothness,
                             &stepSolve, cancel, ownBuffers ? nullptr : &level->cancelledSolve);
        if (statistics)
            statistics->solves.append(record);
        if (!outcome.ok || outcome.cancelled)
            break;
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
                          const SparseLMBackend::IterativeStepSolve& stepSolve, const Velm::CancelToken& cancel)
{
    try {
        SparseLMBackend::SymbolicAnalysisCache::LowerStructure structure =
            SparseLMBackend::nodeGraphLowerStructure(nodeGraph, vertexNodes, cornerIndices, cancel);
        if (structure.cancelled) {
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
