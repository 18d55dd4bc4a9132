#include "spatial/SymmetryVertexClasses.h"

#include "mesh/UnionFind.h"
#include "services/threads/CancelToken.h"
#include "spatial/HalfEdgeTopology.h"
#include "spatial/VertexNeighbourTable.h"

#include <algorithm>
#include <vector>

namespace TopologicalSymmetry {

namespace {

constexpr qint64 refinementWorkBudget = 200000000;

quint64 scramble(quint64 x)
{
    // splitmix64 finaliser.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Dense class numbers for signatures, equal signatures getting equal numbers,
// over one open-addressing table reused by every round.
class ClassNumbering
{
public:
    explicit ClassNumbering(int count)
    {
        size_t size = 16;
        while (size < 2 * size_t(count))
            size *= 2;
        m_keys.resize(size);
        m_values.resize(size);
        m_mask = size - 1;
    }

    int number(const std::vector<quint64>& signatures, QVector<int>& classes)
    {
        std::fill(m_values.begin(), m_values.end(), -1);
        int count = 0;
        for (size_t v = 0; v < signatures.size(); ++v) {
            const quint64 key = signatures[v];
            size_t slot = size_t(scramble(key)) & m_mask;
            while (m_values[slot] >= 0 && m_keys[slot] != key)
                slot = (slot + 1) & m_mask;
            if (m_values[slot] < 0) {
                m_keys[slot] = key;
                m_values[slot] = count++;
            }
            classes[int(v)] = m_values[slot];
        }
        return count;
    }

private:
    std::vector<quint64> m_keys;
    std::vector<int> m_values;
    size_t m_mask = 0;
};

} // namespace

QVector<int> refineVertexClasses(const VertexNeighbourTable& table, const Velm::CancelToken& cancel)
{
    const int rows = table.rowCount();
    std::vector<quint64> signatures(size_t(rows), 0);
    for (int v = 0; v < rows; ++v) {
        const int* row = table.row(v);
        int degree = 0;
        for (int s = 0; s < table.neighbourCount(v); ++s)
            degree += row[s] != v;
        signatures[size_t(v)] = quint64(degree);
    }
    ClassNumbering numbering(rows);
    QVector<int> classes(rows, 0);
    QVector<int> refined(rows, 0);
    if (cancel.isCancelled())
        return classes;
    int classCount = numbering.number(signatures, classes);

    // Every round either splits a class or ends the refinement. A long thin
    // mesh could take as many rounds as it has rows, so the work is capped at
    // about a second; classes from any round are valid, only coarser. The
    // neighbours' classes enter as a sum of scrambled values, which ignores
    // their order as a multiset must; a rare collision only merges classes,
    // which keeps them valid.
    const qint64 workPerRound = qint64(rows) + qint64(table.slotCount());
    const qint64 maxRounds = std::max<qint64>(16, refinementWorkBudget / std::max<qint64>(workPerRound, 1));
    for (qint64 round = 0; round < maxRounds; ++round) {
        for (int v = 0; v < rows; ++v) {
            if (Velm::cancelledAtStride(v, cancel))
                return classes;
            const int* row = table.row(v);
            quint64 sum = 0;
            for (int s = 0; s < table.neighbourCount(v); ++s)
                if (row[s] != v)
                    sum += scramble(quint64(classes[row[s]]));
            signatures[size_t(v)] = scramble(quint64(classes[v]) ^ scramble(sum));
        }
        const int refinedCount = numbering.number(signatures, refined);
        if (refinedCount <= classCount)
            break;
        classes.swap(refined);
        classCount = refinedCount;
    }
    return classes;
}

bool verticesHaveJoinedFaces(const HalfEdgeTopology& topology, int rowCount, const Velm::CancelToken& cancel)
{
    const int faceCount = topology.faceCount();
    UnionFind pieces(std::max(faceCount, 1));
    for (int f = 0; f < faceCount; ++f) {
        if (Velm::cancelledAtStride(f, cancel))
            return false;
        for (const HalfEdge* h : topology.face(f)->halfEdges)
            if (h->twin && !pieces.same(f, h->twin->face))
                pieces.unite(f, h->twin->face);
    }
    std::vector<int> pieceOfVertex(size_t(std::max(rowCount, 0)), -1);
    for (int f = 0; f < faceCount; ++f) {
        if (Velm::cancelledAtStride(f, cancel))
            return false;
        const int piece = pieces.find(f);
        for (const HalfEdge* h : topology.face(f)->halfEdges) {
            if (h->from < 0 || h->from >= rowCount)
                return false;
            int& known = pieceOfVertex[size_t(h->from)];
            if (known >= 0 && known != piece)
                return false;
            known = piece;
        }
    }
    return true;
}

} // namespace TopologicalSymmetry
