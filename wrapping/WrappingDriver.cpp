#include "wrapping/WrappingDriver.h"

#include "mesh/IndexUtils.h"
#include "optimization/LargeBlockPool.h"
#include "services/threads/LateRelease.h"
#include "spatial/FindClosestPointsFunctor.h"
#include "spatial/GeometryUtils.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"
#include "wrapping/DeformationGraphCreatorUpdateCallback.h"
#include "wrapping/DeformationGraphLevels.h"
#include "wrapping/EmbeddedDeformation.h"
#include "wrapping/FindClosestPointsFunctorWithFilteringHeuristics.h"
#include "wrapping/GeodesicNodesCreator4.h"
#include "wrapping/NodeTransformInitialisation.h"
#include "wrapping/OFNRRCallback.h"
#include "wrapping/TriangleHalfEdgeMesh.h"
#include "wrapping/WrappingParameters.h"

#include <QDebug>
#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <vector>

namespace Wrapping {

namespace {

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) * 1e-9;
}

bool allFinite(const QVector<QVector3D>& points)
{
    for (const QVector3D& p : points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;
    return true;
}

QString trianglesError(const QVector<int>& triangles, int vertexCount, const QString& what)
{
    if (triangles.isEmpty())
        return QStringLiteral("The %1 mesh has no triangles.").arg(what);
    if (triangles.size() % 3 != 0)
        return QStringLiteral("The %1 triangle list is not a multiple of three.").arg(what);
    for (int index : triangles)
        if (index < 0 || index >= vertexCount)
            return QStringLiteral("The %1 mesh has a triangle corner outside its vertices.").arg(what);
    return QString();
}

QString pointsError(const QVector<Velm::VPointOnTriangle>& points, int triangleCount, const QString& what)
{
    for (const Velm::VPointOnTriangle& p : points) {
        if (p.triangleIndex < 0 || p.triangleIndex >= triangleCount)
            return QStringLiteral("A %1 point does not lie on a triangle of its mesh.").arg(what);
        if (!std::isfinite(p.u) || !std::isfinite(p.v))
            return QStringLiteral("A %1 point has a weight that is not a number.").arg(what);
    }
    return QString();
}

// Counts the pairs the closest-point step makes, so that a wrapping in which
// no base vertex ever found a scan point is not taken for a fit.
class PairCountingClosestPoints final : public ICPRoutine::FindClosestPointsFunctor
{
public:
    explicit PairCountingClosestPoints(ICPRoutine::FindClosestPointsFunctor* inner) : inner(inner) {}

    void findClosestPoints(const QVector<QVector3D>& sourcePoints, const QVector<QVector3D>& targetPoints,
                           QVector<int>& pairs) override
    {
        inner->findClosestPoints(sourcePoints, targetPoints, pairs);
        for (int target : pairs)
            if (target != -1)
                ++pairCount;
    }

    qint64 pairCount = 0;

private:
    ICPRoutine::FindClosestPointsFunctor* inner;
};

// Times every level of the graph construction and forwards to the
// application's progress callback.
class LevelTimingCallback final : public DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback
{
public:
    explicit LevelTimingCallback(DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback* inner) : inner(inner)
    {}

    void begin(int levelCount) override
    {
        if (inner)
            inner->begin(levelCount);
    }
    void setLevel(int level) override
    {
        closeLevel();
        timer.start();
        if (inner)
            inner->setLevel(level);
    }
    void beginNodes(int total) override
    {
        if (inner)
            inner->beginNodes(total);
    }
    void nodesProgress(int done) override
    {
        if (inner)
            inner->nodesProgress(done);
    }
    void endNodes() override
    {
        if (inner)
            inner->endNodes();
    }
    void beginWeights(int total) override
    {
        if (inner)
            inner->beginWeights(total);
    }
    void weightsProgress(int done) override
    {
        if (inner)
            inner->weightsProgress(done);
    }
    void endWeights() override
    {
        if (inner)
            inner->endWeights();
    }
    void finish() override
    {
        closeLevel();
        if (inner)
            inner->finish();
    }

    // In build order: finest level first.
    QVector<double> levelSeconds;

private:
    void closeLevel()
    {
        if (timer.isValid())
            levelSeconds.append(seconds(timer));
        timer.invalidate();
    }

    DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback* inner;
    QElapsedTimer timer;
};

// The scan's KD-tree is built on a thread of its own while the graph levels
// are built (neither reads what the other makes); the first closest-point
// query waits for it. Until then no functor exists, so no query can run
// without the tree.
class ClosestPointsOnReadyTree final : public ICPRoutine::FindClosestPointsFunctor
{
public:
    ClosestPointsOnReadyTree(std::future<std::unique_ptr<KDTree::NodeBase>> pendingTree,
                             const QVector<QVector3D>& scanNormals, const QVector<int>& baseTriangles,
                             const QVector<char>& exclusionFlags, float minCosBetweenNormals,
                             const Velm::CancelToken& cancel)
        : pendingTree(std::move(pendingTree)), scanNormals(scanNormals), baseTriangles(baseTriangles),
          exclusionFlags(exclusionFlags), minCosBetweenNormals(minCosBetweenNormals), cancel(cancel)
    {}

    void findClosestPoints(const QVector<QVector3D>& sourcePoints, const QVector<QVector3D>& targetPoints,
                           QVector<int>& pairs) override
    {
        if (!inner) {
            tree = pendingTree.get();
            inner = std::make_unique<FindClosestPointsFunctorWithFilteringHeuristics>(
                tree.get(), scanNormals, baseTriangles, exclusionFlags, minCosBetweenNormals, cancel);
        }
        inner->findClosestPoints(sourcePoints, targetPoints, pairs);
    }

private:
    std::future<std::unique_ptr<KDTree::NodeBase>> pendingTree;
    std::unique_ptr<KDTree::NodeBase> tree;
    std::unique_ptr<FindClosestPointsFunctorWithFilteringHeuristics> inner;
    const QVector<QVector3D>& scanNormals;
    const QVector<int>& baseTriangles;
    const QVector<char>& exclusionFlags;
    float minCosBetweenNormals;
    Velm::CancelToken cancel;
};

void logGraphChecks(const Velm::VCompressedRows<int>& nodeGraph)
{
    const QVector<QVector<int>> components = DeformationGraphRoutine::nodeGraphComponents(nodeGraph);
    qDebug() << "n components" << components.size();
    for (int c = 0; c < components.size(); ++c) {
        if (components[c].size() < 3) {
            qDebug() << "component #" << c << "WARNING! at least one component too small:" << components[c].size();
            break;
        }
    }
    if (!DeformationGraphRoutine::isNodeGraphConnected(nodeGraph))
        qDebug() << "WARNING! Node graph is not linked";
}

} // namespace

InputCheck checkWrappingInput(const QVector<QVector3D>& baseVertices, const QVector<int>& baseTriangles,
                              const QVector<QVector3D>& scanVertices, const QVector<QVector3D>& scanNormals,
                              const QVector<int>& scanTriangles, const QVector<Velm::VPointOnTriangle>& basePoints,
                              const QVector<Velm::VPointOnTriangle>& scanPoints, const QVector<char>& exclusionFlags,
                              const WrappingParameters& parameters)
{
    const InputCheck graphBase = DeformationGraphRoutine::checkGraphBase(baseVertices);
    if (!graphBase.ok)
        return graphBase;
    QString error = trianglesError(baseTriangles, baseVertices.size(), QStringLiteral("base"));
    if (!error.isEmpty())
        return InputCheck::refused(error);
    if (scanVertices.isEmpty())
        return InputCheck::refused(QStringLiteral("The scan has no vertices."));
    if (!allFinite(scanVertices))
        return InputCheck::refused(QStringLiteral("The scan has a vertex coordinate that is not a number."));
    if (scanNormals.size() != scanVertices.size())
        return InputCheck::refused(QStringLiteral("The scan needs one normal per vertex."));
    error = trianglesError(scanTriangles, scanVertices.size(), QStringLiteral("scan"));
    if (!error.isEmpty())
        return InputCheck::refused(error);
    if (basePoints.size() != scanPoints.size())
        return InputCheck::refused(QStringLiteral("The base and scan point lists differ in length."));
    error = pointsError(basePoints, baseTriangles.size() / 3, QStringLiteral("base"));
    if (error.isEmpty())
        error = pointsError(scanPoints, scanTriangles.size() / 3, QStringLiteral("scan"));
    if (!error.isEmpty())
        return InputCheck::refused(error);
    if (!exclusionFlags.isEmpty() && exclusionFlags.size() != baseVertices.size())
        return InputCheck::refused(QStringLiteral("The exclusion flags need one entry per base vertex."));

    const WrappingParameters& p = parameters;
    for (float value :
         {p.samplingMaxMultiplier, p.samplingMinMultiplier, p.globalSmoothWeightMin, p.globalSmoothWeightMax,
          p.globalPoint2PointFittingWeight, p.globalPoint2PlaneFittingWeight, p.globalControlPointsWeightFinal,
          p.globalControlPointsWeightInitial, p.minCosBetweenNormals, p.maxDp, p.minDp})
        if (!std::isfinite(value))
            return InputCheck::refused(QStringLiteral("A wrapping parameter is not a number."));
    if (p.nNodesToUse < 1)
        return InputCheck::refused(QStringLiteral("Each vertex needs at least one node (nNodesToUse)."));
    // Counts that give the solver nothing to do would pass the unchanged mesh off as a fit.
    if (p.nSubdivisions < 1)
        return InputCheck::refused(QStringLiteral("The wrapping needs at least one graph level (nSubdivisions)."));
    if (p.nICPIterations < 1)
        return InputCheck::refused(QStringLiteral("Each level needs at least one ICP iteration (nICPIterations)."));
    if (p.nEndLevMarIters < 1 && (p.nUsualLevMarIters < 1 || p.nICPIterations < 2))
        return InputCheck::refused(
            QStringLiteral("The solver needs at least one iteration (nUsualLevMarIters, nEndLevMarIters)."));
    // The cosine of two unit normals never exceeds 1: no pair could be made.
    if (p.minCosBetweenNormals > 1.0f)
        return InputCheck::refused(QStringLiteral("No normals can be that close: minCosBetweenNormals is above 1."));
    if (!(p.samplingMinMultiplier > 0.0f) || p.samplingMaxMultiplier < p.samplingMinMultiplier)
        return InputCheck::refused(
            QStringLiteral("The sampling radii must be positive, the largest not below the smallest."));
    return InputCheck::passed();
}

void levelWeights(int k, int n, const WrappingParameters& s, float& smoothWeight, float& controlPointWeight)
{
    const float x = float(n - 1 - k) / float(n);
    controlPointWeight =
        s.globalControlPointsWeightFinal + x * (s.globalControlPointsWeightInitial - s.globalControlPointsWeightFinal);
    smoothWeight = s.globalSmoothWeightMin + x * (s.globalSmoothWeightMax - s.globalSmoothWeightMin);
}

void pointsOnTrianglesToCornerWeights(const QVector<int>& triangleIndices,
                                      const QVector<Velm::VPointOnTriangle>& points, QVector<int>& cornerIndices,
                                      QVector<float>& cornerWeights)
{
    for (const Velm::VPointOnTriangle& p : points) {
        const int t = p.triangleIndex;
        cornerIndices << triangleIndices[3 * t] << triangleIndices[3 * t + 1] << triangleIndices[3 * t + 2];
        cornerWeights << p.u << p.v << float(1.0 - double(p.u) - double(p.v));
    }
}

bool hasNonFiniteWeights(const QVector<Velm::VCompressedRows<float>>& vertexWeights, int* level, int* row, int* item)
{
    for (int l = 0; l < vertexWeights.size(); ++l) {
        const Velm::VCompressedRows<float>& table = vertexWeights[l];
        for (int r = 0; r < table.rowCount(); ++r) {
            for (int j = table.offsets[r]; j < table.offsets[r + 1]; ++j) {
                if (!std::isfinite(table.items[j])) {
                    if (level && row && item) {
                        *level = l;
                        *row = r;
                        *item = j - table.offsets[r];
                    }
                    return true;
                }
            }
        }
    }
    return false;
}

namespace {

// The deformation graph's levels, coarsest first: node positions, each
// vertex's nodes and influence weights, and the graph of neighbouring nodes.
struct GraphLevels
{
    QVector<QVector<QVector3D>> nodePositions;
    QVector<Velm::VCompressedRows<int>> vertexNodes;
    QVector<Velm::VCompressedRows<float>> vertexWeights;
    QVector<Velm::VCompressedRows<int>> nodeGraphs;

    int count() const { return nodePositions.size(); }
};

// Builds the graph levels and notes their build times and node counts; false
// when the cancel cut the construction short (no level then).
bool buildGraphLevels(DeformationGraphRoutine::NodesCreator& nodeCreator, float rMin, float rMax, int nSubdivisions,
                      int vertexCount, DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback* graphCallback,
                      GraphLevels& levels, WrappingStatistics& stats, const Velm::CancelToken& cancel)
{
    QElapsedTimer timer;
    timer.start();
    LevelTimingCallback timing(graphCallback);
    const bool built = DeformationGraphRoutine::createDeformationGraphLevels(
        nodeCreator, rMin, rMax, nSubdivisions, levels.nodePositions, levels.vertexNodes, levels.vertexWeights,
        levels.nodeGraphs, &timing, cancel);
    stats.graphSeconds = seconds(timer);
    for (int k = timing.levelSeconds.size() - 1; k >= 0; --k)
        stats.graphSecondsPerLevel.append(timing.levelSeconds[k]);
    qDebug() << "Node graph construction elapsed" << stats.graphSeconds;

    qDebug() << "nSubdivisions" << nSubdivisions;
    for (int k = 0; k < levels.count(); ++k) {
        const int count = levels.nodePositions[k].size();
        stats.nodeCounts.append(count);
        qDebug() << "lvl" << k << ":" << count << "nodes"
                 << "/" << vertexCount << float(count) / float(vertexCount);
    }
    return built;
}

// Refuses influence weights that are not finite; false with the message.
bool finiteInfluenceWeights(const GraphLevels& levels, QString* error)
{
    int badLevel = -1, badRow = -1, badItem = -1;
    if (!hasNonFiniteWeights(levels.vertexWeights, &badLevel, &badRow, &badItem))
        return true;
    qDebug() << "Weight table contains NaNs or Infs; the wrapping fails. Check the graph building algorithm.";
    *error = QStringLiteral("The deformation graph has an influence weight that is not a number "
                            "(level %1, vertex %2).")
                 .arg(badLevel)
                 .arg(badRow);
    return false;
}

// What one run builds that outlives a stage: the graph levels, each level's
// analysis and the buffers of the level being fitted. No stage frees any of it
// on a cancel: the run hands it over whole at its cancelled return, to be freed
// after it has returned. On the heap, so that what points into it stays put.
struct RunBuffers
{
    GraphLevels levels;
    std::vector<std::unique_ptr<SparseLMBackend::SymbolicAnalysisCache>> analyses;
    IcpLevelBuffers level;
};

// Each level's symbolic analysis, and the first touch of its factor's
// memory, are made on another thread while the level before it solves:
// neither depends on the fit, only on the level's graph and influences.
class LevelAnalysesAhead
{
public:
    // Starts the coarsest level's analysis, into the run's caches.
    LevelAnalysesAhead(RunBuffers& run, const ControlPoints& controls, const Velm::CancelToken& cancel)
        : levels(run.levels), caches(run.analyses), controls(controls), cancel(cancel)
    {
        for (int k = 0; k < levels.count(); ++k)
            caches.emplace_back(new SparseLMBackend::SymbolicAnalysisCache);
        if (levels.count() > 0)
            prepared = prepare(0);
    }

    // Waits for level k's analysis, frees the level before's (of no use to
    // this one), starts the next level's, and gives level k's cache.
    SparseLMBackend::SymbolicAnalysisCache* take(int k)
    {
        prepared.wait();
        if (k > 0)
            caches[size_t(k - 1)].reset();
        // A cancelled run fits no further level; its analysis (which cannot
        // be interrupted) would only hold up the run's end.
        if (k + 1 < levels.count() && !cancel.isCancelled())
            prepared = prepare(k + 1);
        return caches[size_t(k)].get();
    }

    // Waits for the preparation under way, which reads the levels.
    void finish()
    {
        if (prepared.valid())
            prepared.wait();
    }

private:
    std::future<void> prepare(int level)
    {
        return std::async(std::launch::async, [this, level] {
            // Joined on every return: a cancel cuts it short.
            prepareLevelAnalysis(levels.nodeGraphs[level], levels.vertexNodes[level], controls.cornerIndices,
                                 *caches[size_t(level)], defaultStepSolve(), cancel);
        });
    }

    const GraphLevels& levels;
    std::vector<std::unique_ptr<SparseLMBackend::SymbolicAnalysisCache>>& caches;
    const ControlPoints& controls;
    Velm::CancelToken cancel;
    // Declared after everything the preparation reads: on any return it is
    // joined before those go.
    std::future<void> prepared;
};

// What one wrapping's levels read and carry from one level to the next.
struct LevelFits
{
    const QVector<QVector3D>& restVertices;
    const QVector<QVector3D>& scanVertices;
    const QVector<QVector3D>& scanNormals;
    const ControlPoints& controls;
    const WrappingParameters& settings;
    const GraphLevels& levels;
    OFNRRCallback* callback;
    WrappingStatistics& stats;
    PairCountingClosestPoints& pairCounter;
    LevelAnalysesAhead& analyses;
    IcpLevelBuffers& levelBuffers;
    Velm::CancelToken cancel;
    QVector<QVector3D> current; // the base's vertices as fitted so far
};

// Starts level k from the shape fitted so far: each node's transform from a
// rigid fit of the vertices it influences, and the shape those give. A cancel
// stops the fits and leaves the start unreported and unchecked: nobody fits the
// level (false).
bool startLevel(LevelFits& fits, int k, QVector<QVector3D>& translations, QVector<QVector3D>& rotations)
{
    const QVector<QVector3D>& nodes = fits.levels.nodePositions[k];
    const Velm::VCompressedRows<int>& vertexNodes = fits.levels.vertexNodes[k];
    const Velm::VCompressedRows<float>& vertexWeights = fits.levels.vertexWeights[k];
    QElapsedTimer step;
    step.start();
    if (!initNodeTransformsFromRigidFits(fits.restVertices, fits.current,
                                         invertInfluences(vertexNodes, vertexWeights, nodes.size()), nodes,
                                         translations, rotations, fits.cancel))
        return false;
    fits.current = EmbeddedDeformation::deformVertices(vertexNodes, vertexWeights, nodes, translations, rotations,
                                                       fits.restVertices);
    fits.stats.deformationSeconds += seconds(step);
    if (fits.callback)
        fits.callback->onSubdivisionResult(fits.current,
                                           EmbeddedDeformation::deformedNodePositions(translations, nodes));
    qDebug() << "Subdivision #" << k + 1 << "/" << fits.settings.nSubdivisions << "nNodes" << nodes.size();
    logGraphChecks(fits.levels.nodeGraphs[k]);
    return true;
}

// The ICP's settings at level k: the counts and fitting weights as given,
// the smoothness and control-point weights on the level schedule.
IcpSettings levelIcpSettings(const WrappingParameters& settings, int k, const Velm::CancelToken& cancel)
{
    IcpSettings icp;
    icp.nICPIterations = settings.nICPIterations;
    icp.point2PointWeight = settings.globalPoint2PointFittingWeight;
    icp.point2PlaneWeight = settings.globalPoint2PlaneFittingWeight;
    levelWeights(k, settings.nSubdivisions, settings, icp.smoothWeight, icp.controlPointWeight);
    icp.nUsualLevMarIters = settings.nUsualLevMarIters;
    icp.nEndLevMarIters = settings.nEndLevMarIters;
    icp.maxDp = settings.maxDp;
    icp.minDp = settings.minDp;
    icp.level = k;
    icp.cancel = cancel;
    return icp;
}

// Fits level k to the scan by non-rigid ICP from the level's start.
IcpOutcome fitLevel(LevelFits& fits, int k, QVector<QVector3D>& translations, QVector<QVector3D>& rotations)
{
    const GraphLevels& levels = fits.levels;
    QElapsedTimer step;
    step.start();
    const IcpSettings icp = levelIcpSettings(fits.settings, k, fits.cancel);
    SparseLMBackend::SymbolicAnalysisCache* cache = fits.analyses.take(k);
    const IcpOutcome outcome = runNonRigidIcp(
        fits.controls, levels.vertexNodes[k], levels.vertexWeights[k], levels.nodeGraphs[k], levels.nodePositions[k],
        fits.restVertices, fits.scanVertices, fits.scanNormals, &fits.pairCounter, icp, fits.current, translations,
        rotations, fits.callback, &fits.stats, cache, &fits.levelBuffers);
    qDebug() << "subdivision elapsed" << seconds(step);
    return outcome;
}

// Marks the result as cancelled; a cancelled run hands out no shape.
void cancelResult(WrappingResult& result)
{
    result.cancelled = true;
    result.error = cancelledMessage();
    result.vertices.clear();
}

// The one hand-over of a run that the cancel stopped, at its return: its
// buffers (with the arrays of the solve it stopped), and the solver's blocks
// that it kept for systems it will not solve now, are freed after it has
// returned, each block given back to the system as it goes. Nothing else kept
// blocks meanwhile: one wrap runs at a time, and a later run's go nowhere near
// these.
void releaseCancelledRun(std::unique_ptr<RunBuffers> run)
{
    Velm::releaseLater(std::move(run), SparseLMBackend::takeKeptLargeBlocks());
}

// The result after the last level: refused when no vertex ever paired or a
// position is not a number, or the fitted shape.
void assembleResult(const LevelFits& fits, WrappingResult& result)
{
    if (fits.pairCounter.pairCount == 0) {
        result.error = QStringLiteral("No base vertex found a scan point to follow at any level: every vertex is "
                                      "excluded, or no scan normal lies within the Normals Threshold of the "
                                      "wrapping's Preferences. The mesh was not fitted.");
        return;
    }
    if (!allFinite(fits.current)) {
        result.error = QStringLiteral("The wrapping produced vertex positions that are not numbers.");
        return;
    }
    result.ok = true;
    result.vertices = fits.current;
}

} // namespace

WrappingResult zuveBySubdivisions(const QVector<QVector3D>& restVertices, const QVector<QVector3D>& scanVertices,
                                  const QVector<QVector3D>& scanNormals, const ControlPoints& controls,
                                  DeformationGraphRoutine::NodesCreator* nodeCreator,
                                  ICPRoutine::FindClosestPointsFunctor* closestPoints,
                                  const WrappingParameters& settings, float rMin, float rMax,
                                  DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback* graphCallback,
                                  OFNRRCallback* callback, const Velm::CancelToken& cancel)
{
    WrappingResult result;
    auto run = std::make_unique<RunBuffers>();
    const GraphLevels& levels = run->levels;
    // A construction cut short leaves no level to fit, and nothing built.
    if (!buildGraphLevels(*nodeCreator, rMin, rMax, settings.nSubdivisions, restVertices.size(), graphCallback,
                          run->levels, result.statistics, cancel)) {
        cancelResult(result);
        return result;
    }
    if (!finiteInfluenceWeights(levels, &result.error))
        return result;

    if (callback)
        callback->setSubdivisionCount(settings.nSubdivisions);
    PairCountingClosestPoints pairCounter(closestPoints);
    LevelAnalysesAhead analyses(*run, controls, cancel);
    LevelFits fits{restVertices,      scanVertices, scanNormals, controls,   settings, levels,      callback,
                   result.statistics, pairCounter,  analyses,    run->level, cancel,   restVertices};
    bool cancelled = false;
    for (int k = 0; k < levels.count() && !cancelled; ++k) {
        if (callback)
            callback->setSubdivisionIndex(k);
        QVector<QVector3D> translations, rotations;
        // A level that the cancel ended is the run's last: the next level's
        // rigid start and fit would be work nobody takes.
        cancelled = !startLevel(fits, k, translations, rotations);
        if (cancelled)
            break;
        const IcpOutcome outcome = fitLevel(fits, k, translations, rotations);
        if (!outcome.ok) {
            result.error = outcome.error;
            return result;
        }
        cancelled = outcome.cancelled;
    }
    // The run's last read: a cancel after the last level's last solve still
    // hands back nothing.
    if (cancelled || cancel.isCancelled()) {
        if (callback)
            callback->onFinished();
        cancelResult(result);
        // Once no preparation reads the levels or writes an analysis.
        analyses.finish();
        releaseCancelledRun(std::move(run));
        return result;
    }
    if (callback)
        callback->onFinished();
    assembleResult(fits, result);
    return result;
}

WrappingResult zuveBasemesh(const QVector<QVector3D>& baseVertices, const QVector<int>& baseTriangles,
                            const QVector<QVector3D>& scanVertices, const QVector<QVector3D>& scanNormals,
                            const QVector<int>& scanTriangles, const QVector<Velm::VPointOnTriangle>& basePoints,
                            const QVector<Velm::VPointOnTriangle>& scanPoints, const QVector<char>& exclusionFlags,
                            OFNRRCallback* callback,
                            DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback* graphCallback,
                            const WrappingParameters* parameters, const Velm::CancelToken& cancel)
{
    QElapsedTimer total;
    total.start();
    WrappingResult result;
    const WrappingParameters defaults;
    const WrappingParameters& p = parameters ? *parameters : defaults;
    const InputCheck input = checkWrappingInput(baseVertices, baseTriangles, scanVertices, scanNormals, scanTriangles,
                                                basePoints, scanPoints, exclusionFlags, p);
    if (!input.ok) {
        result.error = input.message;
        return result;
    }

    QElapsedTimer setup;
    setup.start();
    std::atomic<double> scanTreeSeconds{0.0};
    // Waits for the build in its destructor on every return below, so the
    // thread never outlives the scan it reads.
    // A cancel cuts the build short (a coarser tree that still answers
    // exactly), so that the run's end does not wait for a whole build.
    std::future<std::unique_ptr<KDTree::NodeBase>> pendingTree =
        std::async(std::launch::async, [&scanVertices, &scanTreeSeconds, &cancel] {
            QElapsedTimer timer;
            timer.start();
            // Leaves of eight points: a quarter of the nodes of single-point
            // leaves, and the same nearest points, ties included.
            std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(scanVertices, 8, cancel));
            scanTreeSeconds = seconds(timer);
            return tree;
        });
    const double averageLength = averageEdgeLength(baseVertices, baseTriangles);
    const float rMin = float(double(p.samplingMinMultiplier) * averageLength);
    const float rMax = float(double(p.samplingMaxMultiplier) * averageLength);
    qDebug() << "average len of triangle edge" << averageLength << "samplingRadiusMin" << rMin << "samplingRadiusMax"
             << rMax;
    if (!(rMin > 0.0f) || !std::isfinite(rMax)) {
        result.error = QStringLiteral("The base mesh has no edge length to sample the graph by.");
        return result;
    }

    const int triangleCount = baseTriangles.size() / 3;
    QVector<int> faceSizes(triangleCount, 3);
    QVector<int> faceStarts(triangleCount + 1);
    for (int t = 0; t <= triangleCount; ++t)
        faceStarts[t] = 3 * t;
    bool manifold = false;
    DeformationGraphRoutine::TriangleHalfEdgeMesh halfEdgeMesh(baseVertices, baseTriangles, faceSizes, faceStarts,
                                                               &manifold);
    const Velm::VCompressedRows<int> neighbours =
        GeometryStack2::buildVertexNeighbours(baseTriangles, faceStarts, baseVertices.size());
    DeformationGraphRoutine::GeodesicNodesCreator4 creator(p.nNodesToUse, &halfEdgeMesh, neighbours);

    ControlPoints controls;
    pointsOnTrianglesToCornerWeights(baseTriangles, basePoints, controls.cornerIndices, controls.cornerWeights);
    controls.targets = Velm::pointsOnTrianglesToPositions(scanPoints, scanVertices, scanTriangles);

    ClosestPointsOnReadyTree closestPoints(std::move(pendingTree), scanNormals, baseTriangles, exclusionFlags,
                                           p.minCosBetweenNormals, cancel);
    const double setupSeconds = seconds(setup);
    QElapsedTimer fit;
    fit.start();
    result = zuveBySubdivisions(baseVertices, scanVertices, scanNormals, controls, &creator, &closestPoints, p, rMin,
                                rMax, graphCallback, callback, cancel);
    result.statistics.scanTreeSeconds = scanTreeSeconds.load();
    result.statistics.setupSeconds = setupSeconds;
    qDebug() << "Wrapping done. Elapsed:" << seconds(fit);
    result.statistics.totalSeconds = seconds(total);
    return result;
}

QString cancelledMessage()
{
    return QStringLiteral("The wrapping was cancelled.");
}

} // namespace Wrapping
