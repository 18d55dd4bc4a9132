// Non-rigid ICP on one deformation-graph level: a fixed number of rounds of
// (pair every base vertex with its nearest compatible scan vertex, then solve
// the least-squares problem of control points, pairs and smoothness for the
// level's node transforms with sparse Levenberg-Marquardt).
//
// Runs synchronously on the caller's thread; the progress callback and the
// solver observer are called there. The normal-equation pattern is computed
// once per level from the graph and reused by every solve, and so are the
// smoothness blocks.
//
// Failure: a solve that ends without a usable answer (non-finite values, a
// failed factorisation, an invalid problem) or leaves non-finite variables
// stops the level with ok false and a message; the shape and transforms are
// then left as they were before that solve.
//
// Cancelling: IcpSettings::cancel is read inside the closest-point search
// (before every query), once per round after it, between the steps of the
// problem's assembly and throughout the solve (SparseLMBackend::solveSparseLM,
// which answers cancelled). Once it reads true the level ends with cancelled
// set, no further round or solve starts, and the callback hears of no further
// shape; the shape and transforms are those of the last finished round. A
// cancelled level frees nothing of its own on the way out: its structures,
// last problem and the stopped solve's arrays stay in the IcpLevelBuffers its
// caller gave (the wrapping hands them over with the rest of the run to be
// freed after it has returned).
#pragma once

#include "mesh/VCompressedRows.h"
#include "optimization/HessianPattern.h"
#include "optimization/SparseLMBackend.h"
#include "optimization/SymbolicAnalysisCache.h"
#include "services/threads/CancelToken.h"
#include "wrapping/WrappingStatistics.h"

#include <QString>
#include <QVector3D>
#include <QVector>

#include <memory>

namespace ICPRoutine {
class FindClosestPointsFunctor;
}

namespace Wrapping {

class OFNRRCallback;
class OptimizationUpdateCallback;
struct SmoothnessBlocks;

// The processors a solve uses; every setting gives the same results to
// rounding. blasThreads: the BLAS threads of each factorisation
// (solveSparseLM's blasThreads), by default the processors that other
// processes leave free, so that a loaded machine is not oversubscribed.
// concurrentBlocks: residuals and Jacobian evaluated on the OpenMP threads.
// fullTeams: OpenMP teams of every processor the process may run on, however
// busy the machine (SparseLMBackend::solverTeamSize); false leaves them to the
// runtime's dynamic teams (by the load average, this process's own threads
// included, so a long wrapping on a quiet machine throttled itself).
// {1, false, false} evaluates and factorises on one thread as the wrapping
// did before it took the machine's load into account.
struct SolveThreading
{
    int blasThreads = -1024;
    bool concurrentBlocks = true;
    bool fullTeams = true;
};

// Systems of at least this many unknowns (six per node, so from 500 nodes)
// solve their damped steps by conjugate gradients rather than by a CHOLMOD
// factorisation, whose cost grows much faster than the graph (see
// SparseLMBackend::IterativeStepSolve): on the wrapping's levels of 640 nodes
// and more the iterative steps already cost less, and below this size a
// factorisation takes milliseconds.
constexpr int iterativeStepMinimumUnknowns = 3000;

// The model tolerance of the wrapping's iterative steps. A real head's
// finest level took hundreds of conjugate-gradient iterations per ICP round
// to the residual tolerance, most of them refining steps that the next
// Levenberg-Marquardt iteration replaces; ending on the model's decrease
// takes about a fifth of them for a few more (cheap) outer iterations, and
// the fits end as close to the scan.
constexpr double iterativeStepModelTolerance = 0.1;

// The step solve of the wrapping's levels: iterative from
// iterativeStepMinimumUnknowns unknowns on, ending on the model's decrease.
SparseLMBackend::IterativeStepSolve defaultStepSolve();

struct IcpSettings
{
    int nICPIterations = 5;
    float point2PointWeight = 0.1f;
    float point2PlaneWeight = 1.0f;
    float controlPointWeight = 10.0f;
    float smoothWeight = 0.05f;
    int nUsualLevMarIters = 20;
    int nEndLevMarIters = 100;
    float maxDp = 0.01f;
    float minDp = 0.002f;
    int level = 0; // recorded with every solve
    SolveThreading threading;
    SparseLMBackend::IterativeStepSolve stepSolve = defaultStepSolve();
    // The stop request of the run this level belongs to.
    Velm::CancelToken cancel;
};

struct IcpOutcome
{
    bool ok = true;
    bool cancelled = false;
    QString error;
};

// Control points as the energy takes them: three corner vertices and three
// barycentric weights per point, and one target position per point.
struct ControlPoints
{
    QVector<int> cornerIndices;
    QVector<float> cornerWeights;
    QVector<QVector3D> targets;
};

// The structures a level's fit builds: those its rounds reuse (the smoothness
// blocks, the block data, the normal-equation pattern), the last round's
// problem and the arrays of a solve that the cancel stopped, together the
// bulk of a fine level's memory. runNonRigidIcp empties
// the one it is given, fills it and leaves everything in it when it returns,
// whatever the outcome, so that the caller decides when they go; each round
// frees the round before it first. One level at a time.
class IcpLevelBuffers
{
public:
    IcpLevelBuffers();
    ~IcpLevelBuffers();
    IcpLevelBuffers(const IcpLevelBuffers&) = delete;
    IcpLevelBuffers& operator=(const IcpLevelBuffers&) = delete;

    // Frees everything held.
    void clear();

    struct Parts; // defined where runNonRigidIcp is
    Parts& parts() { return *m_parts; }

private:
    std::unique_ptr<Parts> m_parts;
};

// Solver step threshold of ICP iteration i of m: maxDp for the first, minDp
// for the last, on a straight line between. A level with a single iteration
// uses minDp: it is the last one, and 0/0 would give the solver no threshold.
float stepThreshold(int i, int m, float maxDp, float minDp);

// levelCache: the level's analysis (prepareLevelAnalysis); buffers: where the
// level's structures are kept (see IcpLevelBuffers). Without them both are the
// call's own and go as it returns.
IcpOutcome runNonRigidIcp(const ControlPoints& controls, const Velm::VCompressedRows<int>& vertexNodes,
                          const Velm::VCompressedRows<float>& vertexWeights,
                          const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                          const QVector<QVector3D>& restVertices, const QVector<QVector3D>& scanVertices,
                          const QVector<QVector3D>& scanNormals, ICPRoutine::FindClosestPointsFunctor* closestPoints,
                          const IcpSettings& settings, QVector<QVector3D>& currentVertices,
                          QVector<QVector3D>& translations, QVector<QVector3D>& rotations, OFNRRCallback* callback,
                          WrappingStatistics* statistics = nullptr,
                          SparseLMBackend::SymbolicAnalysisCache* levelCache = nullptr,
                          IcpLevelBuffers* buffers = nullptr);

// Readies levelCache for runNonRigidIcp on the level of these arrays: its
// normal-equation structure and, when the level's steps are factorised
// (fewer unknowns than stepSolve's minimum for the iterative solve), its
// analysis with the factor's memory touched (see
// SymbolicAnalysisCache::prepare). Takes no lock: call it on another thread
// while another level solves, and join before the level's run. Failure only
// leaves the analysis to the first solve.
// cancel: once it reads true the preparation ends early and the
// cache is left without a structure (the level is not to be fitted then).
void prepareLevelAnalysis(const Velm::VCompressedRows<int>& nodeGraph, const Velm::VCompressedRows<int>& vertexNodes,
                          const QVector<int>& cornerIndices, SparseLMBackend::SymbolicAnalysisCache& levelCache,
                          const SparseLMBackend::IterativeStepSolve& stepSolve = defaultStepSolve(),
                          const Velm::CancelToken& cancel = Velm::CancelToken());

// One solve from the given variables, which hold the answer afterwards. The
// block data is emptied (capacity kept) and refilled. An empty pattern is
// computed from the problem and stored back. No variables, a cap of zero or
// fewer residuals than variables leave the variables as they are. The
// analysis cache, when given, carries the solver's symbolic analysis from
// one solve of the pattern to the next; an empty pattern with a cache that
// holds a given structure (SymbolicAnalysisCache::setLowerStructure) solves
// with that structure and leaves the pattern empty. The level's smoothness
// blocks, when given for this smoothWeight, stand for the ones the solve
// would build from nodeGraph and nodePositions (the same blocks in the same
// order, so the same answer); the solve leaves its whole block list there.
// stepSolve: how the damped steps are solved (null: CHOLMOD always). cancel:
// as runNonRigidIcp's; a cancelled solve leaves the variables as they were
// and answers cancelled. The round's problem goes as the call returns.
IcpOutcome solveIcpIteration(const QVector<QVector3D>& nodePositions, const Velm::VCompressedRows<int>& vertexNodes,
                             const Velm::VCompressedRows<float>& vertexWeights,
                             const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& restVertices,
                             const QVector<int>& pairSourceIndices, const QVector<QVector3D>& pairTargetPositions,
                             const QVector<QVector3D>& pairTargetNormals, const ControlPoints& controls,
                             QVector<double>& variables, QVector<double>& blockData, int maxIterations,
                             float point2PointWeight, float point2PlaneWeight, float smoothWeight,
                             float controlPointWeight, float dp, bool verbose, SparseLMBackend::HessianPattern& pattern,
                             OptimizationUpdateCallback* observer, SolveRecord* record = nullptr,
                             WrappingStatistics* statistics = nullptr,
                             SparseLMBackend::SymbolicAnalysisCache* analysisCache = nullptr,
                             const SolveThreading& threading = SolveThreading(), SmoothnessBlocks* smoothness = nullptr,
                             const SparseLMBackend::IterativeStepSolve* stepSolve = nullptr,
                             const Velm::CancelToken& cancel = Velm::CancelToken());

} // namespace Wrapping
