// Block types of the wrapping energy: the smoothness type and the tables of
// control-point and closest-point types, one entry per node count k (entry
// k - 1 serves blocks with k nodes).
//
// The fitting terms are sums of one term per influencing node, so a Jacobian
// column of node n depends on node n's term alone. NodeSeparableBlockType
// evaluates each node's six columns on that one term (a functor copy with one
// node and the node's own data record, run once on six-wide dual vectors)
// instead of rerunning all k nodes per column, which makes a block's Jacobian
// cost linear in k instead of quadratic. The derivatives are the same numbers
// the full dual-number run gives: the other nodes only add zero derivatives.
//
// Tables are values owned by the caller; blocks point into them, so a table
// must not be resized while a problem built on it lives. One thread at a time
// per problem.
#pragma once

#include "optimization/BlockTypeAutoDiff.h"
#include "optimization/DualVector.h"
#include "wrapping/EnergyTerms.h"

#include <QVarLengthArray>
#include <QVector>

#include <algorithm>

namespace Wrapping {

template <typename F>
class NodeSeparableBlockType : public Block::BlockTypeAutoDiff<F>
{
public:
    NodeSeparableBlockType() : Block::BlockTypeAutoDiff<F>(F(), 0, 0, 0) {}
    // headerSize constants precede the per-node records of recordSize each.
    NodeSeparableBlockType(const F& functor, int residualCount, int variableCount, int dataCount, int headerSize,
                           int recordSize)
        : Block::BlockTypeAutoDiff<F>(functor, residualCount, variableCount, dataCount), m_headerSize(headerSize),
          m_recordSize(recordSize)
    {}

    void evaluateJacobian(const double* data, const double* variables, double* jacobian, int first, int end) override
    {
        using Dual = Block::DualVector<6>;
        const int n = this->variableCount();
        const int m = this->residualCount();
        F single = this->functor;
        single.nodeCount = 1;
        QVarLengthArray<double, 32> local(m_headerSize + m_recordSize);
        std::copy(data, data + m_headerSize, local.data());
        Block::detail::AlignedArray<Dual, 4> residuals(m);
        Dual duals[6];
        // One run per node gives its six columns at once.
        for (int node = first / 6; 6 * node < end; ++node) {
            const double* record = data + m_headerSize + node * m_recordSize;
            std::copy(record, record + m_recordSize, local.data() + m_headerSize);
            for (int j = 0; j < 6; ++j) {
                duals[j] = Dual(variables[6 * node + j]);
                duals[j].derivatives[j] = 1.0;
            }
            single(local.constData(), duals, residuals.data());
            const int from = std::max(first, 6 * node), to = std::min(end, 6 * node + 6);
            for (int k = 0; k < m; ++k)
                for (int c = from; c < to; ++c)
                    jacobian[(c - first) + k * n] = residuals[k].derivatives[c - 6 * node];
        }
    }

private:
    int m_headerSize = 0;
    int m_recordSize = 0;
};

// The smoothness residual is linear in both translations with the constant
// derivatives +weight (t_j) and -weight (t_k); only the three rotation columns
// need a dual-number run, one three-wide run for all of them. The numbers
// equal the full run's.
class SmoothBlockType : public Block::BlockTypeAutoDiff<EmbeddedDeformation::SmoothFunctor>
{
public:
    SmoothBlockType() : BlockTypeAutoDiff(EmbeddedDeformation::SmoothFunctor(), 3, 9, 6) {}
    SmoothBlockType(const EmbeddedDeformation::SmoothFunctor& functor, int residualCount, int variableCount,
                    int dataCount)
        : BlockTypeAutoDiff(functor, residualCount, variableCount, dataCount)
    {}

    void evaluateJacobian(const double* data, const double* variables, double* jacobian, int first, int end) override
    {
        const double w = double(functor.weight);
        const int n = variableCount();
        for (int c = first; c < end; ++c) {
            if (c >= 3 && c < 6)
                continue;
            const int axis = c < 3 ? c : c - 6;
            for (int k = 0; k < 3; ++k)
                jacobian[(c - first) + k * n] = k == axis ? (c < 3 ? w : -w) : 0.0;
        }
        if (end <= 3 || first >= 6)
            return;
        // The three rotation columns in one run.
        using Dual = Block::DualVector<3>;
        Dual duals[9];
        for (int j = 0; j < 9; ++j)
            duals[j] = Dual(variables[j]);
        for (int i = 0; i < 3; ++i)
            duals[3 + i].derivatives[i] = 1.0;
        Dual residuals[3];
        functor(data, duals, residuals);
        for (int c = std::max(first, 3); c < std::min(end, 6); ++c)
            for (int k = 0; k < 3; ++k)
                jacobian[(c - first) + k * n] = residuals[k].derivatives[c - 3];
    }
};
using PointOnTriangleBlockType = NodeSeparableBlockType<FittingPointToPointOnTriangleFunctor>;
using PointToPointPointToPlaneBlockType = NodeSeparableBlockType<FittingPointToPointPointToPlaneFunctor>;

// 3 residuals, 9 variables, 6 data values.
SmoothBlockType makeSmoothBlockType(float weight);
// K entries, entry k - 1 for k nodes; empty for K <= 0.
QVector<PointOnTriangleBlockType> makePointOnTriangleBlockTypes(int K, float weight);
QVector<PointToPointPointToPlaneBlockType> makePointToPointPointToPlaneBlockTypes(int K, float point2PointWeight,
                                                                                  float point2PlaneWeight);

} // namespace Wrapping

namespace EmbeddedDeformation {

using PointToPointBlockType = Wrapping::NodeSeparableBlockType<FittingPointToPointFunctor>;
using PointToPlaneBlockType = Wrapping::NodeSeparableBlockType<FittingPointToPlaneFunctor>;

// Tables of the plain point-to-point and point-to-plane terms, entry k - 1 for
// k nodes; empty for K <= 0.
QVector<PointToPointBlockType> makePointToPointBlockTypes(int K, float weight);
QVector<PointToPlaneBlockType> makePointToPlaneBlockTypes(int K, float weight);

} // namespace EmbeddedDeformation
