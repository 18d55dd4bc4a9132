/*
 * Builds the table in passes over the polygons: the largest vertex number fixes the row count,
 * corner counts become row offsets, and each polygon edge is then entered in the rows of both its
 * ends. The two searches only read finished rows: breadthFirstDistances fills one distance per
 * row, and tracePathBack walks such distances from the target down to the source. The distances
 * given to a trace must therefore come from the same table and the same source.
 */
#include "spatial/VertexNeighbourTable.h"

#include "services/threads/CancelToken.h"

#include <algorithm>

namespace TopologicalSymmetry {

VertexNeighbourTable::VertexNeighbourTable(const QVector<QVector<int>>& polygons, const Velm::CancelToken& cancel)
{
    int largest = 0;
    for (const QVector<int>& polygon : polygons)
        for (int v : polygon)
            largest = std::max(largest, v);
    // Without polygons, or with no corner above 0, largest stays 0 and row 0 alone remains.
    const size_t rows = size_t(largest) + 1;

    std::vector<int> cornerCounts(rows, 0);
    for (const QVector<int>& polygon : polygons)
        for (int v : polygon)
            if (v >= 1)
                ++cornerCounts[size_t(v)];

    // Running sum with one extra entry for the total. Triangles 1 2 3 and 2 3 4 give corner counts
    // 0 1 2 2 1 and offsets 0 0 2 6 10 12, so vertex 2 owns slots 2 to 5 and width() is 4.
    m_offsets.assign(rows + 1, 0);
    int widest = 0;
    for (size_t v = 0; v < rows; ++v) {
        widest = std::max(widest, cornerCounts[v]);
        m_offsets[v + 1] = m_offsets[v] + 2 * cornerCounts[v];
    }
    m_width = 2 * widest;
    m_slots.assign(size_t(m_offsets[rows]), 0);
    m_counts.assign(rows, 0);

    // The search drops an edge shared by polygons: in the two triangles above, edge 2-3 comes
    // twice, yet row 2 ends as 1 3 4.
    auto add = [this](int row, int neighbour) {
        int* rowSlots = m_slots.data() + m_offsets[size_t(row)];
        int& count = m_counts[size_t(row)];
        for (int s = 0; s < count; ++s)
            if (rowSlots[s] == neighbour)
                return;
        rowSlots[count++] = neighbour;
    };
    for (int p = 0; p < polygons.size(); ++p) {
        if (Velm::cancelledAtStride(p, cancel)) {
            // Two offsets and one count still describe a valid row 0, so contains() is false for
            // every vertex and the queries need no special case.
            m_offsets.assign(2, 0);
            m_slots.clear();
            m_counts.assign(1, 0);
            m_width = 0;
            m_cancelled = true;
            return;
        }
        const QVector<int>& polygon = polygons[p];
        const int k = polygon.size();
        for (int j = 0; j < k; ++j) {
            const int l = polygon[j];
            // The modulo closes the ring: with four corners, j = 3 pairs with corner 0.
            const int m = polygon[(j + 1) % k];
            if (l < 1 || m < 1)
                continue;
            add(l, m);
            add(m, l);
        }
    }
}

void VertexNeighbourTable::neighbours(int vertex, QVector<int>& out) const
{
    const int* rowSlots = row(vertex);
    out.resize(neighbourCount(vertex));
    if (rowSlots)
        std::copy(rowSlots, rowSlots + out.size(), out.begin());
}

bool VertexNeighbourTable::areNeighbours(int a, int b) const
{
    if (!contains(a))
        return false;
    if (a == b)
        return true;
    const int* rowSlots = row(a);
    return std::find(rowSlots, rowSlots + neighbourCount(a), b) != rowSlots + neighbourCount(a);
}

qint64 VertexNeighbourTable::memoryBytes() const
{
    return qint64(sizeof(int)) * qint64(m_offsets.capacity() + m_slots.capacity() + m_counts.capacity());
}

QVector<int> breadthFirstDistances(const VertexNeighbourTable& table, int source)
{
    const int rows = table.rowCount();
    QVector<int> distances(rows, unreachableDistance);
    if (!table.contains(source))
        return distances;
    std::vector<char> visited(size_t(rows), 0);
    std::vector<int> queue;
    queue.reserve(size_t(rows));
    distances[source] = 0;
    visited[size_t(source)] = 1;
    queue.push_back(source);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int f = queue[head];
        const int* rowSlots = table.row(f);
        for (int s = 0; s < table.neighbourCount(f); ++s) {
            const int n = rowSlots[s];
            if (visited[size_t(n)])
                continue;
            // Only reached vertices are queued, so distances[f] is finite and adding 1 cannot
            // overflow from unreachableDistance.
            if (distances[f] + 1 < distances[n])
                distances[n] = distances[f] + 1;
            queue.push_back(n);
            // Marking at queueing, not at reading, lets each vertex enter once, so the queue stays
            // within its reserve.
            visited[size_t(n)] = 1;
        }
    }
    return distances;
}

void tracePathBack(const VertexNeighbourTable& table, const QVector<int>& distances, int source, int target,
                   QVector<int>& path)
{
    path.clear();
    if (!table.contains(target) || !table.contains(source) || distances.size() != table.rowCount()
        || distances[target] == unreachableDistance || distances[source] != 0)
        return;
    // A vertex's distance is its place in the path: a target at distance 3 gives four entries,
    // source at 0. Each step goes strictly nearer, so the walk must end.
    path.resize(distances[target] + 1);
    int current = target;
    path[distances[target]] = target;
    while (current != source) {
        const int* rowSlots = table.row(current);
        int parent = -1;
        for (int s = 0; s < table.neighbourCount(current); ++s) {
            if (distances[rowSlots[s]] < distances[current]) {
                parent = rowSlots[s];
                break;
            }
        }
        // Distances of another source (or damaged ones) cannot lead us home.
        if (parent < 0 || distances[parent] < 0 || (distances[parent] == 0 && parent != source)) {
            path.clear();
            return;
        }
        path[distances[parent]] = parent;
        current = parent;
    }
}

} // namespace TopologicalSymmetry
