/*
 * Builds the neighbour table and two half-edge topologies once, then tries guess after guess
 * against them until one pairing holds to the end. A guess is a path between two vertices; two
 * walkers start at its ends, one on each topology, and the guess fails at their first
 * disagreement. The tables are passed down as const and shared by all searches, while the walkers
 * and lists belong to a single search. Cancelled comes back as a return value from each stage and
 * must not be treated as NotFound, because NotFound makes the callers go on to the next root.
 */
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

SearchOutcome detectTopologicalSymmetry(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices,
                                        int startVertex, QVector<QVector<int>>& symmetricPairs,
                                        const SearchControl& control)
{
    symmetricPairs.clear();
    if (!polygonArraysAreValid(polygonStarts, polygonVertexIndices))
        return SearchOutcome::NotFound;
    QVector<QVector<int>> polygons;
    // A false from this step is reported as Cancelled, so damaged arrays have to be turned away by
    // the check above or they would pass for a stop request.
    if (!oneBasedPolygons(polygonStarts, polygonVertexIndices, control.cancel, polygons))
        return SearchOutcome::Cancelled;
    return detectTopologicalSymmetryInPolygons(polygons, startVertex, symmetricPairs, true, control);
}

bool detectTopologicalSymmetryInMesh(const GeometryStack2::GeomStack& mesh, int startVertex,
                                     QVector<QVector<int>>& symmetricPairs)
{
    return detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, startVertex, symmetricPairs)
           == SearchOutcome::Found;
}

SearchOutcome detectTopologicalSymmetryInPolygons(const QVector<QVector<int>>& polygons, int startVertex,
                                                  QVector<QVector<int>>& symmetricPairs, bool pruneByVertexClasses,
                                                  const SearchControl& control)
{
    symmetricPairs.clear();
    const Velm::CancelToken& cancel = control.cancel;
    // A corner naming no vertex means damaged arrays; pairing the rest would
    // hand out partners for a mesh we did not see whole.
    if (!hasOnlyVertexNumbers(polygons))
        return SearchOutcome::NotFound;

    // Each build stops within a few thousand elements of a cancel and says so.
    const VertexNeighbourTable table(polygons, cancel);
    if (table.cancelled())
        return SearchOutcome::Cancelled;
    // Tested before the two topologies are built, so a useless start vertex costs only the
    // neighbour table.
    if (!table.contains(startVertex))
        return SearchOutcome::NotFound;
    const HalfEdgeTopology topology(polygons, true, cancel);
    if (topology.cancelled())
        return SearchOutcome::Cancelled;
    const HalfEdgeTopology mirror(polygons, false, cancel);
    if (mirror.cancelled())
        return SearchOutcome::Cancelled;
    // Classes only prune when a success is sure to map whole pieces; on other
    // meshes every guess is walked out as before. Both stages answer a cancel
    // with a valid, weaker result; the first candidate below then reads it.
    QVector<int> classes;
    if (pruneByVertexClasses && verticesHaveJoinedFaces(topology, table.rowCount(), cancel))
        classes = refineVertexClasses(table, cancel);
    // An empty list must become a null pointer, which switches the class test off. Handed on as a
    // list, it would make walkInLockstep() compare the defaults -1 and -2 and reject every guess.
    const QVector<int>* vertexClasses = classes.isEmpty() ? nullptr : &classes;

    SearchOutcome outcome = SearchOutcome::NotFound;
    QVector<int> startNeighbours;
    table.neighbours(startVertex, startNeighbours);
    for (int n : startNeighbours) {
        outcome = searchSymmetryFromRoot(n, table, topology, mirror, symmetricPairs, 3, vertexClasses, control);
        if (outcome != SearchOutcome::NotFound)
            break;
    }
    if (outcome == SearchOutcome::NotFound)
        outcome =
            searchSymmetryFromRoot(startVertex, table, topology, mirror, symmetricPairs, 0, vertexClasses, control);
    // Pairs that a cancel let through half-checked are not handed out.
    if (outcome == SearchOutcome::Found && cancel.isCancelled())
        outcome = SearchOutcome::Cancelled;
    // The search may already have filled the lists when the late cancel read above turns Found
    // into Cancelled, so they are emptied here for every other outcome.
    if (outcome != SearchOutcome::Found)
        symmetricPairs.clear();
    return outcome;
}

SearchOutcome searchSymmetryFromRoot(int root, const VertexNeighbourTable& table, const HalfEdgeTopology& topology,
                                     const HalfEdgeTopology& mirror, QVector<QVector<int>>& symmetricPairs,
                                     int depthLimit, const QVector<int>* vertexClasses, const SearchControl& control)
{
    symmetricPairs.clear();
    const Velm::CancelToken& cancel = control.cancel;
    if (cancel.isCancelled())
        return SearchOutcome::Cancelled;
    FaceRingWalker walkerA(&topology);
    FaceRingWalker walkerB(&mirror);
    if (depthLimit == 0) {
        // Every candidate of an unlimited search starts one walk at a
        // half-edge leaving the root.
        if (!walkerA.cacheWalksFrom(root, cancel) || !walkerB.cacheWalksFrom(root, cancel))
            return SearchOutcome::Cancelled;
    }
    // Only these pointers are swapped below, so each walker keeps its topology and its cached
    // walks. A swap stays in force for the following candidates until the half-edge test fails
    // again.
    FaceRingWalker* first = &walkerA;
    FaceRingWalker* second = &walkerB;

    CandidatePathEnumerator candidates(&table, root, depthLimit);
    const QString text = QStringLiteral("Detecting symmetry...");
    notifyProgressRange(text, 0, 100);

    // Progress is logarithmic because the number of candidates is not known beforehand: it moves
    // fast early on and reaches 100 when the tries equal twice the row count. With 50 rows, 10
    // tries give ln 10 / ln 100, about 50.
    const double scale = std::log(2.0 * double(table.rowCount()));
    int tried = 0;
    // No progress value is -1, so the first candidate always reports 0; later ones report only a
    // changed value.
    int last = -1;
    SearchOutcome outcome = SearchOutcome::NotFound;
    // Each path needs at least two vertices, since path[1] is read below before walkInLockstep()
    // tests the length.
    QVector<int> path;
    QVector<int> firstList;
    QVector<int> secondList;
    while (candidates.next(path)) {
        // A candidate is a walk of up to the whole mesh, read inside as well.
        if (cancel.isCancelled()) {
            outcome = SearchOutcome::Cancelled;
            break;
        }
        // Zero tries are handled apart because log(0) is minus infinity, which has no int value.
        const int progress = tried == 0 ? 0 : int(100.0 * std::log(double(tried)) / scale);
        if (progress != last)
            notifyProgressValue(text, progress);
        // On a boundary edge only one of the two topologies has root -> a1.
        if (!first->hasHalfEdge(path[0], path[1]))
            std::swap(first, second);
        outcome = walkInLockstep(path, table, *first, *second, firstList, secondList, vertexClasses, cancel);
        // A walk cancelled midway still counts and is still announced; a cancel seen before the
        // walk is not.
        ++tried;
        if (control.candidateTried)
            control.candidateTried();
        if (outcome == SearchOutcome::Cancelled)
            break;
        if (outcome == SearchOutcome::Found) {
            notifyProgressValue(text, 100);
            // firstList comes from the walk that starts at path[0], whichever topology that walker
            // uses, so a swap never exchanges the two lists.
            symmetricPairs.append(firstList);
            symmetricPairs.append(secondList);
            break;
        }
        last = progress;
    }
    notifyProgressFinished();
    return outcome;
}

SearchOutcome walkInLockstep(const QVector<int>& path, const VertexNeighbourTable& table, FaceRingWalker& first,
                             FaceRingWalker& second, QVector<int>& firstList, QVector<int>& secondList,
                             const QVector<int>* vertexClasses, const Velm::CancelToken& cancel)
{
    firstList.clear();
    secondList.clear();
    const int n = path.size();
    if (n < 2)
        return SearchOutcome::NotFound;
    // The path 5, 8, 9, 4 starts the walks on the half-edges 5 -> 8 and 4 -> 9, the same edge
    // position seen from both ends.
    first.reset(path[0], path[1]);
    second.reset(path[n - 1], path[n - 2]);
    QHash<int, int> partner;
    for (int step = 1;; ++step) {
        if (Velm::cancelledAtStride(step, cancel))
            return SearchOutcome::Cancelled;
        int x = 0;
        int y = 0;
        // Both walks advance before either answer is judged. Pieces of different size then show up
        // as one walk ending before the other, and only a common end counts as Found.
        const bool hasX = first.next(x);
        const bool hasY = second.next(y);
        if (hasX != hasY)
            return SearchOutcome::NotFound;
        if (!hasX)
            return SearchOutcome::Found;
        // The two defaults differ on purpose: a vertex outside the class list matches nothing, not
        // even another such vertex.
        if (vertexClasses && vertexClasses->value(x, -1) != vertexClasses->value(y, -2))
            return SearchOutcome::NotFound;
        firstList.append(x);
        secondList.append(y);
        partner.insert(x, y);
        const int* row = table.row(x);
        for (int s = 0; s < table.neighbourCount(x); ++s) {
            // If 7 is now paired with 12, and its neighbour 3 was paired with 5 earlier, then 12
            // and 5 must be neighbours too. Neighbours without a partner yet are passed over; the
            // edge is tested when their own turn comes.
            const auto m = partner.constFind(row[s]);
            if (m != partner.cend() && !table.areNeighbours(y, m.value()))
                return SearchOutcome::NotFound;
        }
    }
}

int vertexNearestToBoxCentre(const QVector<QVector3D>& positions)
{
    if (positions.isEmpty())
        return 1;
    // The box starts from a real position, not from zero, which would pull the origin into it.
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
        // The strict comparison keeps the earliest of equally near positions. For x = 0, 4, 10 the
        // centre is 5 and the squared distances are 25, 1, 25, so index 1 wins and vertex number 2
        // is returned.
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
