#pragma once
// For every vertex number of a polygon list, the vertex numbers that share a
// polygon edge with it, in the order of first discovery (polygons in order,
// then their edges in corner order), plus breadth-first edge distances over
// that table.
//
// Storage: one flat slot array in which vertex v owns 2 x (number of corners
// carrying v) slots, the most neighbours its corners can bring, so a row
// never overflows and the table costs memory in proportion to the corner
// count, not to the vertex count times the largest valence. width() still
// tells the widest row a fixed-width layout would need.
//
// Contract: built once, never changed; one thread at a time, no locks.
// Vertex numbers run from 1 to rowCount() - 1; row 0 is always empty and
// corners below 1 are ignored. Every query with a vertex number outside the
// table answers empty, false or unreachable; nothing reads outside it.
//
// Cancelling: the build reads cancel every few thousand polygons
// (Velm::cancelReadStride); once it reads true the build stops and the table
// is left empty (one row, row 0), which cancelled() tells.

#include "services/threads/CancelToken.h"

#include <QVector>

#include <climits>
#include <vector>

namespace TopologicalSymmetry {

class VertexNeighbourTable
{
public:
    explicit VertexNeighbourTable(const QVector<QVector<int>>& polygons,
                                  const Velm::CancelToken& cancel = Velm::CancelToken());

    // True when a cancel stopped the build; the table is then empty.
    bool cancelled() const { return m_cancelled; }

    // Largest vertex number + 1; 1 without corners.
    int rowCount() const { return int(m_counts.size()); }
    // 2 x the largest number of corners carrying one vertex number.
    int width() const { return m_width; }

    bool contains(int vertex) const { return vertex >= 1 && vertex < rowCount(); }
    int neighbourCount(int vertex) const { return contains(vertex) ? m_counts[size_t(vertex)] : 0; }
    // The filled slots of a row; null for a vertex outside the table.
    const int* row(int vertex) const { return contains(vertex) ? m_slots.data() + m_offsets[size_t(vertex)] : nullptr; }
    // out becomes the row's neighbours; empty outside the table.
    void neighbours(int vertex, QVector<int>& out) const;
    // True for a == b within the table, else whether b is in row a.
    bool areNeighbours(int a, int b) const;

    // Slots over all rows, filled or not (2 x the corner count).
    qint64 slotCount() const { return qint64(m_slots.size()); }
    // Bytes held by the slot, offset and count arrays.
    qint64 memoryBytes() const;

private:
    std::vector<int> m_offsets;
    std::vector<int> m_slots;
    std::vector<int> m_counts;
    int m_width = 0;
    bool m_cancelled = false;
};

constexpr int unreachableDistance = INT_MAX;

// rowCount() entries: edges on a shortest path from source, unreachableDistance
// where there is none (row 0 included, and everywhere for a source outside
// the table).
QVector<int> breadthFirstDistances(const VertexNeighbourTable& table, int source);

// path becomes source .. target along decreasing distances (first nearer
// neighbour in row order at each step); empty when the target is out of the
// table or unreachable, or when distances do not lead back to source.
void tracePathBack(const VertexNeighbourTable& table, const QVector<int>& distances, int source, int target,
                   QVector<int>& path);

} // namespace TopologicalSymmetry
