/*
 * Produces symbolic block types by evaluating the energy formulas on a templated scalar type. The
 * make functions fill a compiled functor and pass it to symbolicType, which calls the generator
 * overloads; these copy the functor's parameters into a symbolic counterpart and forward it to the
 * generic generators. The resulting residual and derivative trees go into one block type, after
 * which the local references are released.
 */
#include "wrapping/SymbolicEnergyTerms.h"

#include "optimization/BlockSymbolicExpressionGenerate.h"

namespace {

using namespace EnergyTermsDetail;

// Converts three data entries to the scalar type T, so that the formulas can combine them with
// variables of that same type. data must have at least three entries from the given address.
template <typename T, typename D>
Vec3<T> dataVector(const D* data)
{
    return Vec3<T>(T(data[0]), T(data[1]), T(data[2]));
}

// weight * (R(r_j)(g_k - g_j) + g_j + t_j - (g_k + t_k)); data g_j, g_k;
// variables t_j, r_j, t_k. The numeric form is EmbeddedDeformation::SmoothFunctor.
struct SymbolicSmooth
{
    float weight;

    // Variables 0..5 belong to node j and 6..8 are the translation of node k. The rotation of k
    // does not enter the term, which is why it takes 9 variables and not 12.
    template <typename D, typename T>
    void operator()(const D* data, const T* variables, T* residuals) const
    {
        const Vec3<T> gj = dataVector<T>(data);
        const Vec3<T> gk = dataVector<T>(data + 3);
        weightedDifference(weight, nodeTransform(variables, gj, gk), gk + variablePoint(variables + 6), residuals);
    }
};

// weight * (D(p) - q) with the influence records (w_j, g_j) after p and q.
// The numeric form is EmbeddedDeformation::FittingPointToPointFunctor.
struct SymbolicPointToPoint
{
    int nodeCount;
    float weight;

    // p is read from data[0..2] and q from data[3..5]; the influence records start at data + 6
    // with four values per node.
    template <typename D, typename T>
    void operator()(const D* data, const T* variables, T* residuals) const
    {
        const Vec3<T> deformed = EmbeddedDeformation::deformPoint(nodeCount, data + 6, variables, dataVector<T>(data));
        weightedDifference(weight, deformed, dataVector<T>(data + 3), residuals);
    }
};

} // namespace

namespace BlockSymbolicExpressionGenerate {

void generateResidualExpressions(const EmbeddedDeformation::SmoothFunctor& functor, int residualCount,
                                 int variableCount, int dataCount, QVector<SymbolicGraph::SymbolicNode*>& expressions)
{
    // The argument is a SymbolicSmooth, so the call resolves to the generic generator and does not
    // come back to this overload.
    generateResidualExpressions(SymbolicSmooth{functor.weight}, residualCount, variableCount, dataCount, expressions);
}

void generateDerivativeExpressions(const EmbeddedDeformation::SmoothFunctor& functor, int residualCount,
                                   int variableCount, int dataCount, QVector<SymbolicGraph::SymbolicNode*>& expressions)
{
    generateDerivativeExpressions(SymbolicSmooth{functor.weight}, residualCount, variableCount, dataCount, expressions);
}

void generateResidualExpressions(const EmbeddedDeformation::FittingPointToPointFunctor& functor, int residualCount,
                                 int variableCount, int dataCount, QVector<SymbolicGraph::SymbolicNode*>& expressions)
{
    // nodeCount has to travel with the weight because deformPoint needs it to know how many
    // influence records to combine.
    generateResidualExpressions(SymbolicPointToPoint{functor.nodeCount, functor.weight}, residualCount, variableCount,
                                dataCount, expressions);
}

void generateDerivativeExpressions(const EmbeddedDeformation::FittingPointToPointFunctor& functor, int residualCount,
                                   int variableCount, int dataCount, QVector<SymbolicGraph::SymbolicNode*>& expressions)
{
    generateDerivativeExpressions(SymbolicPointToPoint{functor.nodeCount, functor.weight}, residualCount, variableCount,
                                  dataCount, expressions);
}

} // namespace BlockSymbolicExpressionGenerate

namespace EmbeddedDeformation {

namespace {

// Works for a functor type that has both generator overloads above. The residual count is fixed at
// 3, one per coordinate of the weighted difference.
template <typename Functor>
BlockSymbolicExpressionGenerate::BlockTypeSymbolic symbolicType(const Functor& functor, int variableCount,
                                                                int dataCount)
{
    QVector<SymbolicGraph::SymbolicNode*> residualTrees, derivativeTrees;
    BlockSymbolicExpressionGenerate::generateResidualExpressions(functor, 3, variableCount, dataCount, residualTrees);
    BlockSymbolicExpressionGenerate::generateDerivativeExpressions(functor, 3, variableCount, dataCount,
                                                                   derivativeTrees);
    BlockSymbolicExpressionGenerate::BlockTypeSymbolic type(residualTrees, derivativeTrees, variableCount, dataCount);
    // Released only after the block type has been built from the lists, since dropping the
    // references earlier could destroy trees that it still has to take over.
    BlockSymbolicExpressionGenerate::releaseExpressions(residualTrees);
    BlockSymbolicExpressionGenerate::releaseExpressions(derivativeTrees);
    return type;
}

} // namespace

BlockSymbolicExpressionGenerate::BlockTypeSymbolic makeSmoothBlockTypeSymbolic(float weight)
{
    SmoothFunctor functor;
    functor.weight = weight;
    // 9 variables are six for node j and three for node k; 6 data values are the two node
    // positions.
    return symbolicType(functor, 9, 6);
}

QVector<BlockSymbolicExpressionGenerate::BlockTypeSymbolic> makePointToPointBlockTypesSymbolic(int K, float weight)
{
    QVector<BlockSymbolicExpressionGenerate::BlockTypeSymbolic> table;
    for (int k = 1; k <= K; ++k) {
        FittingPointToPointFunctor functor;
        functor.nodeCount = k;
        functor.weight = weight;
        // Each node adds six variables and four data values (weight and position), and p and q add
        // six more data values. For k = 2 that is 12 variables and 14 data values, stored at index
        // 1.
        table.append(symbolicType(functor, 6 * k, 4 * k + 6));
    }
    return table;
}

} // namespace EmbeddedDeformation
