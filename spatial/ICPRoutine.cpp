/*
 * Pairs source points with target points, filters those pairs and fits a rigid transform to them
 * repeatedly. The shared currency is the pair table, where -1 marks a source without a partner:
 * the searches fill it, the filters only turn entries into -1, and the compaction functions read
 * it in source order. The rigid loop gets its pairs from the supplied finder and keeps its own
 * transform, which it hands out at the end whether or not it succeeded.
 */
#include "spatial/ICPRoutine.h"

#include "services/progress/ProgressNotify.h"
#include "spatial/FindClosestPointsFunctor.h"
#include "spatial/KDTreeNodeBase.h"
#include "spatial/RigidFit.h"

#include <algorithm>
#include <functional>

namespace ICPRoutine {

const char* const kRigidIcpProgressText = "ICP Aligment...";

namespace {

inline bool skipped(const QVector<bool>& skipMask, int i)
{
    return i < skipMask.size() && skipMask[i];
}

// Pairs past the end of sourceNormals are kept unchecked, while each remaining pair must index
// into targetNormals. With unit normals, a minCos of 0.5 drops pairs whose normals differ by more
// than 60 degrees.
void rejectByDot(const QVector<QVector3D>& sourceNormals, const QVector<QVector3D>& targetNormals, double minCos,
                 QVector<int>& pairs, const std::function<QVector3D(const QVector3D&)>& map)
{
    const int n = std::min(sourceNormals.size(), pairs.size());
    for (int i = 0; i < n; ++i) {
        if (pairs[i] == -1)
            continue;
        const float d = QVector3D::dotProduct(map(sourceNormals[i]), targetNormals[pairs[i]]);
        if (minCos > d)
            pairs[i] = -1;
    }
}

} // namespace

void nearestTargetIndices(const KDTree::NodeBase* tree, const QVector<QVector3D>& sourcePoints,
                          const QVector<QVector3D>& targetPoints, QVector<int>& pairs, const QVector<bool>& skipMask)
{
    // Resizes and resets in one step, so no pair of an earlier call survives and skipped sources
    // stay at -1.
    pairs.fill(-1, sourcePoints.size());
    for (int i = 0; i < sourcePoints.size(); ++i)
        if (!skipped(skipMask, i))
            pairs[i] = tree->findNearestPointInd(sourcePoints[i], targetPoints);
}

QVector<int> nearestTargetIndices(const KDTree::NodeBase* tree, const QVector<QVector3D>& sourcePoints,
                                  const QVector<QVector3D>& targetPoints, const QVector<bool>& skipMask)
{
    QVector<int> pairs;
    nearestTargetIndices(tree, sourcePoints, targetPoints, pairs, skipMask);
    return pairs;
}

void nearestTargetIndicesParallel(const KDTree::NodeBase* tree, const QVector<QVector3D>& sourcePoints,
                                  const QVector<QVector3D>& targetPoints, QVector<int>& pairs,
                                  const QVector<bool>& skipMask)
{
    pairs.fill(-1, sourcePoints.size());
    int* out = pairs.data(); // detached here, before the threads write
    const int n = sourcePoints.size();
#pragma omp parallel for schedule(static)
    // Each iteration writes only its own slot, so the threads need no lock and the result does not
    // depend on their number.
    for (int i = 0; i < n; ++i)
        if (!skipped(skipMask, i))
            out[i] = tree->findNearestPointInd(sourcePoints[i], targetPoints);
}

void rejectPairsByNormals(const QVector<QVector3D>& sourceNormals, const QVector<QVector3D>& targetNormals,
                          QQuaternion rotation, double minCos, QVector<int>& pairs)
{
    rejectByDot(sourceNormals, targetNormals, minCos, pairs,
                [&rotation](const QVector3D& n) { return rotation.rotatedVector(n); });
}

void rejectPairsByTransformedNormals(const QVector<QVector3D>& sourceNormals, const QVector<QVector3D>& targetNormals,
                                     const QMatrix4x4& transform, double minCos, QVector<int>& pairs)
{
    // The inverse transpose keeps normals perpendicular to the surface under uneven scale: scaling
    // x by 2 maps (1, 1, 0) to (0.5, 1, 0) before normalising. Qt returns the identity for a
    // matrix that cannot be inverted, so normals are then compared unmapped.
    const QMatrix4x4 normalMatrix = transform.inverted().transposed();
    rejectByDot(sourceNormals, targetNormals, minCos, pairs, [&normalMatrix](const QVector3D& n) {
        // For an affine transform the translation ends up in the bottom row, which reaches only
        // the fourth component, and toVector3D drops that.
        return (normalMatrix * QVector4D(n, 0.0f)).toVector3D().normalized();
    });
}

void rejectPairsOnMaskedTargets(const QVector<bool>& targetMask, QVector<int>& pairs)
{
    // Targets past the end of the mask count as unmasked.
    for (int& p : pairs)
        if (p != -1 && p < targetMask.size() && targetMask[p])
            p = -1;
}

QVector<int> validSourceIndices(const QVector<int>& pairs)
{
    QVector<int> result;
    result.reserve(pairs.size() - countUnpaired(pairs));
    for (int i = 0; i < pairs.size(); ++i)
        if (pairs[i] != -1)
            result.append(i);
    return result;
}

// A target paired with several sources appears once for each, which keeps entry i matched with
// entry i of validSourceIndices.
QVector<int> validTargetIndices(const QVector<int>& pairs)
{
    QVector<int> result;
    result.reserve(pairs.size() - countUnpaired(pairs));
    for (int p : pairs)
        if (p != -1)
            result.append(p);
    return result;
}

int countUnpaired(const QVector<int>& pairs)
{
    return int(std::count(pairs.begin(), pairs.end(), -1));
}

// Needs b to be at least as long as a; extra entries of b are ignored.
double sumSquaredDistances(const QVector<QVector3D>& a, const QVector<QVector3D>& b)
{
    double sum = 0.0;
    for (int i = 0; i < a.size(); ++i)
        sum += double((b[i] - a[i]).lengthSquared());
    return sum;
}

bool runRigidIcp(FindClosestPointsFunctor* finder, QQuaternion initialRotation, QVector3D initialTranslation,
                 const QVector<QVector3D>& sourcePoints, const QVector<QVector3D>& targetPoints, int maxIterations,
                 float threshold, QQuaternion& rotation, QVector3D& translation, double* error, int* iterations,
                 QQuaternion* liveRotation, QVector3D* liveTranslation)
{
    const QString title = QString::fromLatin1(kRigidIcpProgressText);
    QQuaternion r = initialRotation;
    QVector3D t = initialTranslation;
    QVector<QVector3D> current = similarityTransformedPoints(sourcePoints, r, t, 1.0f);
    QVector<int> pairs;
    pairs.reserve(sourcePoints.size());
    QVector<QVector3D> matchedSources, matchedTargets;
    matchedSources.reserve(sourcePoints.size());
    matchedTargets.reserve(sourcePoints.size());

    notifyProgressRange(title, 0, 100);
    // Writes only when both live pointers are given; with just one, nothing is published.
    auto publish = [&] {
        if (liveRotation && liveTranslation) {
            *liveRotation = r;
            *liveTranslation = t;
        }
    };
    publish();

    // Remains the reported error if no iteration completes a fit.
    double lastSum = 1e10;
    int k = 0;
    bool sound = true;
    int lastPercent = 0;
    while (k < maxIterations) {
        finder->findClosestPoints(current, targetPoints, pairs);
        matchedSources.resize(0);
        matchedTargets.resize(0);
        for (int i = 0; i < pairs.size() && i < sourcePoints.size(); ++i) {
            if (pairs[i] == -1)
                continue;
            // The original point goes in, not the moved one, so each fit yields the whole
            // transform from the source position and rounding does not build up across iterations.
            matchedSources.append(sourcePoints[i]);
            matchedTargets.append(targetPoints[pairs[i]]);
        }
        // Fewer than three pairs leave the rotation undetermined (none give
        // no transform at all): stop with the last sound transform.
        if (matchedSources.size() < 3) {
            sound = false;
            break;
        }
        estimateRigidTransform(matchedSources, matchedTargets, r, t, nullptr);
        float sum = 0.0f;
        for (int i = 0; i < sourcePoints.size(); ++i) {
            const QVector3D p = r.rotatedVector(sourcePoints[i]) + t;
            // Measures how far the points moved since the previous iteration, not their distance
            // to the targets. It grows with the point count: 100 points moving 0.1 each give about
            // 1.
            sum += (p - current[i]).lengthSquared();
            current[i] = p;
        }
        lastSum = sum;
        // Leaves before publishing and counting, so a run that settles in its first pass reports 0
        // iterations and the live outputs keep the initial transform, while rotation and
        // translation get the new one. A threshold of 0 never stops the loop.
        if (threshold > sum)
            break;
        // The 64-bit product avoids overflow for large k. With 40 iterations allowed, k = 10 gives
        // 25; with more than 100, repeated values are not sent again.
        const int percent = int((100LL * k) / maxIterations);
        if (percent != lastPercent) {
            notifyProgressValue(title, percent);
            lastPercent = percent;
        }
        publish();
        ++k;
    }

    // After a failed iteration r and t are still those of the last completed
    // one (or the initial transform).
    rotation = r;
    translation = t;
    if (error)
        *error = lastSum;
    if (iterations)
        *iterations = k;
    // Reached from every way out of the loop, including too few pairs, so the progress display is
    // closed on failure too.
    notifyProgressFinished();
    return sound;
}

} // namespace ICPRoutine
