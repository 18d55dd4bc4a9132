/*
 * Finds non-manifold edges and vertices in polygons given as flat corner values plus starts, where
 * polygon p owns the corners from starts[p] up to but not including starts[p + 1]. manifoldFaults
 * first gathers the uses of each undirected edge and marks the bad ones, then takes each value and
 * counts the fans around it. The edge pass has to run first, because the vertex pass leaves out
 * values that lie on a bad edge. repeatedValuePolygons stands alone and flags polygons that use a
 * value more than once.
 */
#pragma once
// Slow, obviously correct topology answers for the mesh tests: every
// question is answered straight from the definition by scanning all
// polygons, with no tables, hashes or union-find.

#include <QVector>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace BruteForce {

struct Faults
{
    std::set<int> edgeCorners; // first corner of every non-manifold edge
    std::set<int> vertices;    // values whose polygons form several fans
};

// Polygons flagged in skip are treated as absent; numbering is kept.
inline Faults manifoldFaults(const QVector<int>& values, const QVector<int>& starts, int valueCount,
                             const std::vector<bool>& skip = {})
{
    const int polygonCount = starts.size() - 1;
    // An empty skip means no polygon is left out; otherwise it needs one entry per polygon.
    auto skipped = [&](int p) { return !skip.empty() && skip[size_t(p)]; };
    auto corner = [&](int p, int k) {
        const int n = starts[p + 1] - starts[p];
        // The second modulo wraps negative k too: with n = 4, k = -1 gives (-1 + 4) % 4 = 3, the
        // last corner.
        return starts[p] + ((k % n) + n) % n;
    };
    // Uses of every undirected edge, in corner order: (corner, from, to).
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> uses;
    for (int p = 0; p < polygonCount; ++p) {
        if (skipped(p))
            continue;
        const int n = starts[p + 1] - starts[p];
        for (int k = 0; k < n; ++k) {
            const int a = values[corner(p, k)];
            const int b = values[corner(p, k + 1)];
            // The smaller value goes first in the key, so both directions meet in one entry; the
            // stored a keeps the direction.
            uses[{std::min(a, b), std::max(a, b)}].push_back({corner(p, k), a});
        }
    }
    Faults faults;
    std::set<std::pair<int, int>> badEdges;
    for (const auto& [key, list] : uses) {
        // Two uses that start from the same value run the same way, so the two polygons are wound
        // against each other.
        const bool bad = list.size() > 2 || (list.size() == 2 && list[0].second == list[1].second);
        if (bad) {
            faults.edgeCorners.insert(list[0].first);
            badEdges.insert(key);
        }
    }
    for (int v = 0; v < valueCount; ++v) {
        std::vector<int> around;
        bool touchesBadEdge = false;
        bool repeated = false;
        for (int p = 0; p < polygonCount; ++p) {
            if (skipped(p))
                continue;
            int hits = 0;
            const int n = starts[p + 1] - starts[p];
            for (int k = 0; k < n; ++k) {
                if (values[corner(p, k)] != v)
                    continue;
                ++hits;
                for (int w : {values[corner(p, k + 1)], values[corner(p, k - 1)]})
                    touchesBadEdge |= badEdges.count({std::min(v, w), std::max(v, w)}) > 0;
            }
            if (hits > 0)
                around.push_back(p);
            repeated |= hits > 1;
        }
        // A value on a bad edge is reported through that edge only, and an unused value has no
        // fans to count.
        if (touchesBadEdge || around.empty())
            continue;
        // A polygon that passes v twice makes it a fault at once, without counting fans.
        if (repeated) {
            faults.vertices.insert(v);
            continue;
        }
        // Two polygons at v are in one fan when they share an edge (v, w).
        auto edgesAt = [&](int p) {
            std::set<int> others;
            const int n = starts[p + 1] - starts[p];
            for (int k = 0; k < n; ++k)
                if (values[corner(p, k)] == v) {
                    others.insert(values[corner(p, k + 1)]);
                    others.insert(values[corner(p, k - 1)]);
                }
            return others;
        };
        // -1 marks a polygon not reached yet; each one still unreached starts a new fan, which the
        // stack spreads over shared edges.
        std::vector<int> fan(around.size(), -1);
        int fans = 0;
        for (size_t i = 0; i < around.size(); ++i) {
            if (fan[i] >= 0)
                continue;
            std::vector<size_t> stack{i};
            fan[i] = fans;
            while (!stack.empty()) {
                const size_t a = stack.back();
                stack.pop_back();
                const std::set<int> ea = edgesAt(around[a]);
                for (size_t b = 0; b < around.size(); ++b) {
                    if (fan[b] >= 0)
                        continue;
                    const std::set<int> eb = edgesAt(around[b]);
                    const bool shared = std::any_of(ea.begin(), ea.end(), [&](int w) { return eb.count(w) > 0; });
                    if (shared) {
                        fan[b] = fans;
                        stack.push_back(b);
                    }
                }
            }
            ++fans;
        }
        // Triangles (0, 1, 2) and (0, 3, 4) meet only at 0: their neighbour sets {1, 2} and {3, 4}
        // share nothing, so 0 has two fans.
        if (fans > 1)
            faults.vertices.insert(v);
    }
    return faults;
}

inline std::vector<bool> repeatedValuePolygons(const QVector<int>& values, const QVector<int>& starts)
{
    std::vector<bool> flags;
    for (int p = 0; p + 1 < starts.size(); ++p) {
        std::set<int> seen;
        bool repeated = false;
        for (int c = starts[p]; c < starts[p + 1]; ++c)
            repeated |= !seen.insert(values[c]).second;
        flags.push_back(repeated);
    }
    return flags;
}

} // namespace BruteForce
