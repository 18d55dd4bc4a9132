#include "modules/lattice/LatticeDeformation.h"

#include "modules/lattice/LatticeFalloffKernel.h"
#include "services/progress/ProgressNotify.h"
#include "services/threads/CancelToken.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNeighbourHeap.h"
#include "spatial/KDTreeNodeBase.h"

#include <QtDebug>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

namespace VelmPlugin {

namespace {

const char* const kProgressText = "Lattice deformation...";
constexpr int kLeafSize = 50;
// Fewer points run on the calling thread alone: waking a team of threads for
// a handful of queries costs more than it saves.
constexpr int kMinParallelPoints = 4096;

// Empties the heap by resetting only the position entries of what it holds;
// entries dropped during a query were reset by the heap itself. Clearing the
// whole table per query would cost the reference count per point.
void resetHeldEntries(KDTree::NeighbourHeap& heap)
{
    for (int s = 0; s < heap.count; ++s)
        heap.positions[heap.items[s].pointIndex] = -1;
    heap.count = 0;
}

// Moves point by the weighted mean displacement of the heap's entries.
void moveByHeldNeighbours(const KDTree::NeighbourHeap& heap, const QVector<QVector3D>& displacements, QVector3D& point)
{
    if (heap.count == 0)
        return;
    // The root of the max-heap is the farthest neighbour found.
    LatticeFalloffKernel kernel;
    kernel.setRadiusSquared(heap.items[0].squaredDistance);
    double sum = 0.0;
    for (int s = 0; s < heap.count; ++s)
        sum += kernel.weight(heap.items[s].squaredDistance);
    const float sumF = float(sum);
    float x = point.x(), y = point.y(), z = point.z();
    for (int s = 0; s < heap.count; ++s) {
        // The share first: a single neighbour's is exactly 1, so with k = 1 a
        // point moves by exactly its nearest reference vertex's displacement.
        const float share = float(kernel.weight(heap.items[s].squaredDistance)) / sumF;
        const QVector3D& d = displacements[heap.items[s].pointIndex];
        x += d.x() * share;
        y += d.y() * share;
        z += d.z() * share;
    }
    point = QVector3D(x, y, z);
}

// The caller's tree, or one built over points and kept alive by built.
const KDTree::NodeBase* givenOrBuilt(const KDTree::NodeBase* given, const QVector<QVector3D>& points,
                                     std::unique_ptr<KDTree::NodeBase>& built)
{
    if (given)
        return given;
    built.reset(KDTree::buildTree(points, kLeafSize));
    return built.get();
}

// The points whose percent (index * 100 / count, rounded down) is value.
struct Slice
{
    int begin;
    int end;
};
Slice percentSlice(int value, int count)
{
    const auto start = [count](qint64 v) { return int((v * count + 99) / 100); };
    return {start(value), std::min(start(value + 1), count)};
}

// Reports, once each and in order, the percents a sequential run reports
// after its points (i * 100 / count when that changed; 0 never), as soon as
// as many points as come before the percent's first one are done.
class PercentReporter
{
public:
    explicit PercentReporter(int count) : m_count(count) {}
    void reportUpTo(int done)
    {
        for (; m_next < 100; ++m_next) {
            const Slice slice = percentSlice(m_next, m_count);
            if (slice.begin >= done)
                return;
            if (slice.begin < slice.end)
                notifyProgressValue(QString::fromLatin1(kProgressText), m_next);
        }
    }

private:
    int m_count;
    int m_next = 1;
};

// Runs body(i, state) for every point index below count on a team of
// threads (one state each, from makeState), dynamically scheduled; the
// calling thread, a member of the team, reports the progress between its
// points. Few points run on the calling thread alone. Once cancel is set the
// remaining points are skipped.
template <typename MakeState, typename Body>
void runOverPoints(int count, bool reportProgress, MakeState makeState, Body body,
                   const Velm::CancelToken& cancel = Velm::CancelToken())
{
    PercentReporter reporter(count);
    std::atomic<int> done(0);
    const int team = count >= kMinParallelPoints ? std::max(1, omp_get_max_threads()) : 1;
#pragma omp parallel num_threads(team)
    {
        auto state = makeState();
        const bool reports = reportProgress && omp_get_thread_num() == 0;
#pragma omp for schedule(dynamic, 64)
        for (int i = 0; i < count; ++i) {
            if (cancel.isCancelled())
                continue;
            body(i, state);
            const int finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (reports)
                reporter.reportUpTo(finished);
        }
    }
    if (reportProgress && !cancel.isCancelled())
        reporter.reportUpTo(count);
}

// The k-nearest loop shared by the whole-array and the listed-vertex forms:
// moves result[target(i)] for every query point i. Every query finds a
// neighbour: the callers pass a non-empty reference and k > 0.
template <typename Target>
void deformByNearest(const QVector<QVector3D>& queries, const QVector<QVector3D>& reference,
                     const QVector<QVector3D>& displacements, unsigned k, const KDTree::NodeBase& tree,
                     bool reportProgress, QVector3D* result, Target target,
                     const Velm::CancelToken& cancel = Velm::CancelToken())
{
    const int kk = int(std::min<unsigned>(k, unsigned(std::max(reference.size(), 1))));
    runOverPoints(
        queries.size(), reportProgress, [&reference] { return KDTree::NeighbourHeap(reference.size()); },
        [&](int i, KDTree::NeighbourHeap& heap) {
            resetHeldEntries(heap);
            tree.findKNearestPointsInds(queries[i], reference, kk, heap);
            moveByHeldNeighbours(heap, displacements, result[target(i)]);
        },
        cancel);
}

} // namespace

QVector<QVector3D> computeDisplacements(const QVector<QVector3D>& referenceOriginal,
                                        const QVector<QVector3D>& referenceDeformed)
{
    const int n = std::min(referenceOriginal.size(), referenceDeformed.size());
    QVector<QVector3D> displacements(n);
    for (int i = 0; i < n; ++i)
        displacements[i] = referenceDeformed[i] - referenceOriginal[i];
    return displacements;
}

QVector<QVector3D> computeLatticeDeformation(const QVector<QVector3D>& points,
                                             const QVector<QVector3D>& referenceOriginal,
                                             const QVector<QVector3D>& referenceDeformed, unsigned k,
                                             const KDTree::NodeBase* tree, const Velm::CancelToken& cancel)
{
    QVector<QVector3D> result = points;
    notifyProgressRange(QString::fromLatin1(kProgressText), 0, 100);
    if (referenceDeformed.size() < referenceOriginal.size()) {
        qWarning("Lattice deformation: %d deformed reference vertices for %d original ones; points left unmoved",
                 referenceDeformed.size(), referenceOriginal.size());
    } else if (!referenceOriginal.isEmpty() && !points.isEmpty() && k > 0) {
        std::unique_ptr<KDTree::NodeBase> built;
        if (!cancel.isCancelled())
            tree = givenOrBuilt(tree, referenceOriginal, built);
        if (!cancel.isCancelled()) {
            const QVector<QVector3D> displacements = computeDisplacements(referenceOriginal, referenceDeformed);
            deformByNearest(
                points, referenceOriginal, displacements, k, *tree, true, result.data(), [](int i) { return i; },
                cancel);
        }
    }
    notifyProgressFinished();
    return result;
}

QVector3D latticeDisplacement(const QVector3D& point, const QVector<int>& neighbourIndices,
                              const QVector<QVector3D>& referenceOriginal, const QVector<QVector3D>& displacements,
                              double radius)
{
    LatticeFalloffKernel kernel;
    kernel.setRadiusSquared(radius * radius);
    const int n = std::min(referenceOriginal.size(), displacements.size());
    float sum = 0.0f;
    QVector3D accumulated;
    for (int index : neighbourIndices) {
        if (index < 0 || index >= n)
            continue;
        const float w = float(kernel.weight(double((referenceOriginal[index] - point).lengthSquared())));
        sum += w;
        accumulated += displacements[index] * w;
    }
    if (sum == 0.0f)
        return QVector3D();
    return accumulated / sum;
}

QVector3D latticeDisplacementOrZero(const QVector3D& point, const QVector<int>& neighbourIndices,
                                    const QVector<QVector3D>& referenceOriginal,
                                    const QVector<QVector3D>& displacements, double radius)
{
    if (radius == 0.0)
        return QVector3D();
    return latticeDisplacement(point, neighbourIndices, referenceOriginal, displacements, radius);
}

QVector<QVector3D> computeLatticeDeformationInRadius(const QVector<QVector3D>& points,
                                                     const QVector<QVector3D>& referenceOriginal,
                                                     const QVector<QVector3D>& referenceDeformed, double radius,
                                                     const KDTree::NodeBase* tree)
{
    QVector<QVector3D> result = points;
    if (radius == 0.0)
        return result;
    notifyProgressRange(QString::fromLatin1(kProgressText), 0, 100);
    if (referenceDeformed.size() < referenceOriginal.size() || referenceOriginal.isEmpty())
        return result;
    std::unique_ptr<KDTree::NodeBase> built;
    tree = givenOrBuilt(tree, referenceOriginal, built);
    const QVector<QVector3D> displacements = computeDisplacements(referenceOriginal, referenceDeformed);
    const float squaredRadius = float(radius * radius);
    // Detached here: the threads below write through the pointer.
    QVector3D* out = result.data();
    runOverPoints(
        points.size(), true, [] { return QVector<int>(); },
        [&](int i, QVector<int>& neighbours) {
            neighbours.clear();
            tree->findNearestPointInRadius(points[i], referenceOriginal, neighbours, squaredRadius);
            out[i] += latticeDisplacement(points[i], neighbours, referenceOriginal, displacements, radius);
        });
    return result;
}

QVector<QVector3D> computeLatticeDeformationForIndices(const QVector<QVector3D>& vertices,
                                                       const QVector<QVector3D>& deformedVertices,
                                                       const QVector<int>& indices, unsigned k,
                                                       const KDTree::NodeBase* tree)
{
    QVector<QVector3D> result = deformedVertices;
    if (vertices.size() != deformedVertices.size()) {
        qWarning("Lattice deformation: %d deformed vertices for %d original ones; nothing moved",
                 deformedVertices.size(), vertices.size());
        return result;
    }
    QVector<bool> listed(vertices.size(), false);
    QVector<int> listedIndices;
    for (int index : indices)
        if (index >= 0 && index < vertices.size() && !listed[index]) {
            listed[index] = true;
            listedIndices.append(index);
        }
    QVector<QVector3D> reference, referenceDeformed, queries;
    for (int v = 0; v < vertices.size(); ++v)
        if (!listed[v]) {
            reference.append(vertices[v]);
            referenceDeformed.append(deformedVertices[v]);
        }
    for (int index : listedIndices) {
        queries.append(vertices[index]);
        result[index] = vertices[index];
    }
    if (reference.isEmpty() || queries.isEmpty() || k == 0)
        return result;
    std::unique_ptr<KDTree::NodeBase> built;
    tree = givenOrBuilt(tree, reference, built);
    const QVector<QVector3D> displacements = computeDisplacements(reference, referenceDeformed);
    deformByNearest(queries, reference, displacements, k, *tree, false, result.data(),
                    [&listedIndices](int i) { return listedIndices[i]; });
    return result;
}

} // namespace VelmPlugin
