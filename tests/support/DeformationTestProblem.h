#pragma once
// Residual functors in the shapes the wrapping hands to the solver, and a
// deformation-graph-shaped problem built from them: a sheet of nodes with up
// to 8 neighbours each (6 variables per node), smoothness blocks between
// neighbours and 8-node fitting blocks pulling sample points onto a bump.
// Shared by the solver tests and the solver and Jacobian benchmarks.

#include "optimization/BlockTypeAutoDiff.h"
#include "optimization/FixedVector.h"
#include "optimization/ProblemBlockType.h"

#include <QVector>

#include <cmath>
#include <memory>

namespace OrlimTest {

template <typename T, int N>
using Vec = FixedVector::FixedVector<T, N>;

// Data: g_j, g_k. Variables: t_j, r_j, t_k. Residuals: 3.
struct SmoothTestFunctor
{
    float weight = 1.0f;
    template <typename T>
    void operator()(const double* data, const T* v, T* r) const
    {
        const Vec<T, 3> gj(data[0], data[1], data[2]);
        const Vec<T, 3> gk(data[3], data[4], data[5]);
        const Vec<T, 3> tj(v[0], v[1], v[2]);
        const Vec<T, 3> tk(v[6], v[7], v[8]);
        const auto q = FixedVector::rotationVectorToQuaternion(v[3], v[4], v[5]);
        const Vec<T, 3> d = ((FixedVector::rotate(q, gk - gj) + gj) + tj) - (gk + tk);
        for (int i = 0; i < 3; ++i)
            r[i] = T(weight) * d[i];
    }
};

// Data: p, target, then per influence (w, g). Variables: per influence
// (t, r). Residuals: 3.
struct FittingTestFunctor
{
    int influenceCount = 1;
    float weight = 1.0f;
    template <typename T>
    void operator()(const double* data, const T* v, T* r) const
    {
        const Vec<T, 3> p(data[0], data[1], data[2]);
        Vec<T, 3> sum;
        for (int j = 0; j < influenceCount; ++j) {
            const double* inf = data + 6 + 4 * j;
            const T* nv = v + 6 * j;
            const Vec<T, 3> g(inf[1], inf[2], inf[3]);
            const Vec<T, 3> t(nv[0], nv[1], nv[2]);
            const auto q = FixedVector::rotationVectorToQuaternion(nv[3], nv[4], nv[5]);
            const Vec<T, 3> moved = (FixedVector::rotate(q, p - g) + g) + t;
            for (int i = 0; i < 3; ++i)
                sum[i] = sum[i] + moved[i] * T(inf[0]);
        }
        for (int i = 0; i < 3; ++i)
            r[i] = T(weight) * (sum[i] - T(data[3 + i]));
    }
};

// Owns everything the blocks point at; build once, then make problems.
struct DeformationProblem
{
    int nodeCount = 0;
    QVector<double> data;
    std::unique_ptr<Block::BlockTypeAutoDiff<SmoothTestFunctor>> smooth;
    std::unique_ptr<Block::BlockTypeAutoDiff<FittingTestFunctor>> fitting;
    QVector<Block::BlockTypeBlock> blocks;
    QVector<QVector<int>> neighbours;

    QVector<double> startVariables() const { return QVector<double>(6 * nodeCount, 0.0); }
};

inline double bumpHeight(double x, double y)
{
    return 0.15 * std::sin(x * 3.0) * std::cos(y * 2.0);
}

// A width x height sheet of nodes with spacing 1/width.
inline std::unique_ptr<DeformationProblem> makeDeformationProblem(int width, int height)
{
    auto problem = std::make_unique<DeformationProblem>();
    const int n = width * height;
    problem->nodeCount = n;
    const double spacing = 1.0 / width;
    auto node = [&](int i, int j) { return j * width + i; };
    auto position = [&](int i, int j, double* out) {
        out[0] = i * spacing;
        out[1] = j * spacing;
        out[2] = 0.01 * std::sin(i * 0.7 + j * 1.3);
    };
    problem->smooth.reset(new Block::BlockTypeAutoDiff<SmoothTestFunctor>(SmoothTestFunctor{1.0f}, 3, 9, 6));
    problem->fitting.reset(
        new Block::BlockTypeAutoDiff<FittingTestFunctor>(FittingTestFunctor{8, 1.0f}, 3, 48, 6 + 32));
    problem->neighbours.resize(n);
    struct Pending
    {
        bool smoothBlock;
        int offset;
        QVector<int> indices;
    };
    QVector<Pending> pending;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    const int ni = i + di, nj = j + dj;
                    if ((di == 0 && dj == 0) || ni < 0 || nj < 0 || ni >= width || nj >= height)
                        continue;
                    const int a = node(i, j), b = node(ni, nj);
                    problem->neighbours[a].append(b);
                    const int offset = problem->data.size();
                    double g[6];
                    position(i, j, g);
                    position(ni, nj, g + 3);
                    for (double value : g)
                        problem->data.append(value);
                    QVector<int> idx;
                    for (int k = 0; k < 6; ++k)
                        idx.append(6 * a + k);
                    for (int k = 0; k < 3; ++k)
                        idx.append(6 * b + k);
                    pending.append({true, offset, idx});
                }
        }
    // One sample point per cell, pulled onto the bump by its 4 x 2 patch.
    for (int j = 0; j + 1 < height; ++j)
        for (int i = 0; i + 1 < width; ++i) {
            const int i0 = std::max(0, std::min(i - 1, width - 4));
            const double px = (i + 0.5) * spacing, py = (j + 0.5) * spacing;
            const int offset = problem->data.size();
            problem->data << px << py << 0.0 << px << py << bumpHeight(px, py);
            QVector<int> idx;
            for (int dj = 0; dj < 2; ++dj)
                for (int di = 0; di < 4; ++di) {
                    const int a = node(i0 + di, j + dj);
                    double g[3];
                    position(i0 + di, j + dj, g);
                    problem->data << 0.125 << g[0] << g[1] << g[2];
                    for (int k = 0; k < 6; ++k)
                        idx.append(6 * a + k);
                }
            pending.append({false, offset, idx});
        }
    for (const Pending& p : pending)
        problem->blocks.append(Block::BlockTypeBlock(p.smoothBlock
                                                         ? static_cast<Block::BlockTypeBase*>(problem->smooth.get())
                                                         : static_cast<Block::BlockTypeBase*>(problem->fitting.get()),
                                                     &problem->data, p.offset, p.indices));
    return problem;
}

} // namespace OrlimTest
