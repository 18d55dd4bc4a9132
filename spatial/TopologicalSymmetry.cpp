#include "spatial/TopologicalSymmetry.h"

#include "mesh/GeomStack.h"
#include "services/progress/ProgressNotify.h"
#include "services/threads/CancelToken.h"
#include "spatial/CandidatePathEnumerator.h"
#include "spatial/FaceRingWalker.h"
#include "spatial/HalfEdgeTopology.h"
#include "spatial/SymmetryPolygonList.h"
#include "spatial/SymmetryVertexClasses.h"
#include "spatial/VertexNeighbourTable.h"

#include <QHash>

#include <cfloat>
#include <cmath>

namespace TopologicalSymmetry {

namespace {

// Steps of a walk between two reads of the cancel: a walk over a large mesh
// takes a fraction of a second, a few thousand steps microseconds.
constexpr int kWalkStepsPerCancelRead = 4096;

} // namespace

bool detectTopologicalSymmetry(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices,
                               int startVertex, QVector<QVector<int>>& symmetricPairs, const SearchControl& control)
{
    if (!polygonArraysAreValid(polygonStarts, polygonVertexIndices)) {
        symmetricPairs.clear();
        return false;
    }
    return detectTopologicalSymmetryInPolygons(oneBasedPolygons(polygonStarts, polygonVertexIndices), startVertex,
                                               symmetricPairs, true, control);
}

bool detectTopologicalSymmetryInMesh(const GeometryStack2::GeomStack& mesh, int startVertex,
                                     QVector<QVector<int>>& symmetricPairs)
{
    return detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, startVertex, symmetricPairs);
}

bool detectTopologicalSymmetryInPolygons(const QVector<QVector<int>>& polygons, int startVertex,
                                         QVector<QVector<int>>& symmetricPairs, bool pruneByVertexClasses,
                                         const SearchControl& control)
{
    symmetricPairs.clear();
    // A corner naming no vertex means damaged arrays; pairing the rest would
    // hand out partners for a mesh we did not see whole.
    if (!hasOnlyVertexNumbers(polygons))
        return false;

    const VertexNeighbourTable table(polygons);
    if (!table.contains(startVertex))
        return false;
    const HalfEdgeTopology topology(polygons, true);
    const HalfEdgeTopology mirror(polygons, false);
    // Classes only prune when a success is sure to map whole pieces; on other
    // meshes every guess is walked out as before.
    QVector<int> classes;
    if (pruneByVertexClasses && verticesHaveJoinedFaces(topology, table.rowCount()))
        classes = refineVertexClasses(table, &control.cancel);
    const QVector<int>* vertexClasses = classes.isEmpty() ? nullptr : &classes;

    bool found = false;
    QVector<int> startNeighbours;
    table.neighbours(startVertex, startNeighbours);
    for (int n : startNeighbours) {
        if (control.cancel.isCancelled())
            return false;
        found = searchSymmetryFromRoot(n, table, topology, mirror, symmetricPairs, 3, vertexClasses, &control);
        if (found)
            break;
    }
    if (!found && !control.cancel.isCancelled())
        found =
            searchSymmetryFromRoot(startVertex, table, topology, mirror, symmetricPairs, 0, vertexClasses, &control);
    // Pairs that a cancel let through half-checked are not handed out.
    if (control.cancel.isCancelled()) {
        symmetricPairs.clear();
        return false;
    }
    return found;
}

bool searchSymmetryFromRoot(int root, const VertexNeighbourTable& table, const HalfEdgeTopology& topology,
                            const HalfEdgeTopology& mirror, QVector<QVector<int>>& symmetricPairs, int depthLimit,
                            const QVector<int>* vertexClasses, const SearchControl* control)
{
    symmetricPairs.clear();
    const Velm::CancelToken* cancel = control ? &control->cancel : nullptr;
    if (Velm::isCancelled(cancel))
        return false;
    FaceRingWalker walkerA(&topology);
    FaceRingWalker walkerB(&mirror);
    if (depthLimit == 0) {
        // Every candidate of an unlimited search starts one walk at a
        // half-edge leaving the root.
        walkerA.cacheWalksFrom(root);
        walkerB.cacheWalksFrom(root);
    }
    FaceRingWalker* first = &walkerA;
    FaceRingWalker* second = &walkerB;

    CandidatePathEnumerator candidates(&table, root, depthLimit);
    const QString text = QStringLiteral("Detecting symmetry...");
    notifyProgressRange(text, 0, 100);

    const double scale = std::log(2.0 * double(table.rowCount()));
    int tried = 0;
    int last = -1;
    bool found = false;
    QVector<int> path;
    QVector<int> firstList;
    QVector<int> secondList;
    while (candidates.next(path)) {
        if (Velm::isCancelled(cancel))
            break;
        const int progress = tried == 0 ? 0 : int(100.0 * std::log(double(tried)) / scale);
        if (progress != last)
            notifyProgressValue(text, progress);
        // On a boundary edge only one of the two topologies has root -> a1.
        if (!first->hasHalfEdge(path[0], path[1]))
            std::swap(first, second);
        found = walkInLockstep(path, table, *first, *second, firstList, secondList, vertexClasses, cancel);
        ++tried;
        if (control && control->candidateTried)
            control->candidateTried();
        if (found) {
            notifyProgressValue(text, 100);
            symmetricPairs.append(firstList);
            symmetricPairs.append(secondList);
            break;
        }
        last = progress;
    }
    notifyProgressFinished();
    return found;
}

bool walkInLockstep(const QVector<int>& path, const VertexNeighbourTable& table, FaceRingWalker& first,
                    FaceRingWalker& second, QVector<int>& firstList, QVector<int>& secondList,
                    const QVector<int>* vertexClasses, const Velm::CancelToken* cancel)
{
    firstList.clear();
    secondList.clear();
    const int n = path.size();
    if (n < 2)
        return false;
    first.reset(path[0], path[1]);
    second.reset(path[n - 1], path[n - 2]);
    QHash<int, int> partner;
    for (int step = 1;; ++step) {
        if (cancel && step % kWalkStepsPerCancelRead == 0 && cancel->isCancelled())
            return false;
        int x = 0;
        int y = 0;
        const bool hasX = first.next(x);
        const bool hasY = second.next(y);
        if (hasX != hasY)
            return false;
        if (!hasX)
            return true;
        if (vertexClasses && vertexClasses->value(x, -1) != vertexClasses->value(y, -2))
            return false;
        firstList.append(x);
        secondList.append(y);
        partner.insert(x, y);
        const int* row = table.row(x);
        for (int s = 0; s < table.neighbourCount(x); ++s) {
            const auto m = partner.constFind(row[s]);
            if (m != partner.cend() && !table.areNeighbours(y, m.value()))
                return false;
        }
    }
}

int vertexNearestToBoxCentre(const QVector<QVector3D>& positions)
{
    if (positions.isEmpty())
        return 1;
    QVector3D low = positions[0];
    QVector3D high = positions[0];
    for (const QVector3D& p : positions) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    const QVector3D centre = (low + high) * 0.5f;
    int best = 0;
    float bestDistance = FLT_MAX;
    for (int i = 0; i < positions.size(); ++i) {
        const float d = (positions[i] - centre).lengthSquared();
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best + 1;
}

int vertexNearestToBoxCentre(const GeometryStack2::GeomStack& mesh)
{
    return vertexNearestToBoxCentre(mesh.vertices);
}

} // namespace TopologicalSymmetry
