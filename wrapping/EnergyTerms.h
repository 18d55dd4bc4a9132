// Residual functors of the wrapping energy. Each is a small value class whose
// call operator is a template over the scalar type (double for residuals,
// DualNumber<double> for Jacobian columns) taking the block's constant data,
// its variables and its residual output; it assigns every residual.
// The per-block constants live in one shared data vector; the layouts below
// are what the problem assembly writes. Weights multiply the residuals (they
// are not square-rooted). Stateless apart from their weights and counts, so
// one object serves every block of a problem from any thread.
#pragma once

#include "optimization/FixedVector.h"
#include "wrapping/EmbeddedDeformation.h"

namespace EnergyTermsDetail {

template <typename T>
using Vec3 = FixedVector::FixedVector<T, 3>;

template <typename T>
Vec3<T> dataPoint(const double* data)
{
    return Vec3<T>(T(data[0]), T(data[1]), T(data[2]));
}

template <typename T>
Vec3<T> variablePoint(const T* variables)
{
    return Vec3<T>(variables[0], variables[1], variables[2]);
}

// R(r)(p - g) + g + t for one node whose six variables start at v.
template <typename T>
Vec3<T> nodeTransform(const T* v, const Vec3<T>& g, const Vec3<T>& p)
{
    const FixedVector::FixedVector<T, 4> q = FixedVector::rotationVectorToQuaternion(v[3], v[4], v[5]);
    return (FixedVector::rotate(q, p - g) + g) + variablePoint(v);
}

// residuals[c] = weight * (a[c] - b[c]) for the three components.
template <typename T>
void weightedDifference(float weight, const Vec3<T>& a, const Vec3<T>& b, T* residuals)
{
    const T w = T(double(weight));
    for (int c = 0; c < 3; ++c)
        residuals[c] = w * (a[c] - b[c]);
}

// (D(p) - q) of a point p at data[0..2] with its target q at data[3..5] and
// k influence records at `records`.
template <typename T>
Vec3<T> deformedOffset(int k, const double* data, const double* records, const T* variables)
{
    return EmbeddedDeformation::deformPoint(k, records, variables, dataPoint<T>(data)) - dataPoint<T>(data + 3);
}

// weight * m . d, the offset along the target normal.
template <typename T>
T weightedNormalComponent(float weight, const Vec3<T>& m, const Vec3<T>& d)
{
    return T(double(weight)) * ((m[0] * d[0] + m[1] * d[1]) + m[2] * d[2]);
}

} // namespace EnergyTermsDetail

namespace EmbeddedDeformation {

// One directed node-graph edge j -> k. Variables (9): t_j, r_j, t_k.
// Data (6): g_j, g_k. Residuals (3): weight * (T_j(g_k) - (g_k + t_k)).
class SmoothFunctor
{
public:
    float weight = 1.0f;

    template <typename T>
    void operator()(const double* data, const T* variables, T* residuals) const
    {
        using namespace EnergyTermsDetail;
        const Vec3<T> gj = dataPoint<T>(data);
        const Vec3<T> gk = dataPoint<T>(data + 3);
        const Vec3<T> predicted = nodeTransform(variables, gj, gk);
        weightedDifference(weight, predicted, gk + variablePoint(variables + 6), residuals);
    }
};

// Point p with k influences towards target q. Data (6 + 4k): p, q, then
// (w_n, g_n) per influence. Variables 6k. Residuals (3): weight * (D(p) - q).
class FittingPointToPointFunctor
{
public:
    int nodeCount = 1;
    float weight = 1.0f;

    template <typename T>
    void operator()(const double* data, const T* variables, T* residuals) const
    {
        using namespace EnergyTermsDetail;
        weightedDifference(weight, deformedOffset(nodeCount, data, data + 6, variables), Vec3<T>(), residuals);
    }
};

// As above with the target normal m after q. Data (9 + 4k). Residual (1):
// weight * m . (D(p) - q).
class FittingPointToPlaneFunctor
{
public:
    int nodeCount = 1;
    float weight = 1.0f;

    template <typename T>
    void operator()(const double* data, const T* variables, T* residuals) const
    {
        using namespace EnergyTermsDetail;
        residuals[0] = weightedNormalComponent(weight, dataPoint<T>(data + 6),
                                               deformedOffset(nodeCount, data, data + 9, variables));
    }
};

} // namespace EmbeddedDeformation

namespace Wrapping {

// One control point on a base triangle (corners a, b, c) towards target q.
// Data (12 + 6k): p_a, p_b, p_c, q, then per node (alpha, beta, gamma, g_n),
// alpha = u_a * w_a(n) and so on. Variables 6k.
// Residuals (3): weight * (sum_n [alpha T_n(p_a) + beta T_n(p_b) + gamma T_n(p_c)] - q).
class FittingPointToPointOnTriangleFunctor
{
public:
    int nodeCount = 1;
    float weight = 1.0f;

    template <typename T>
    void operator()(const double* data, const T* variables, T* residuals) const
    {
        using namespace EnergyTermsDetail;
        const Vec3<T> corners[3] = {dataPoint<T>(data), dataPoint<T>(data + 3), dataPoint<T>(data + 6)};
        Vec3<T> sum;
        for (int n = 0; n < nodeCount; ++n) {
            const double* record = data + 12 + 6 * n;
            const Vec3<T> g = dataPoint<T>(record + 3);
            for (int corner = 0; corner < 3; ++corner) {
                const Vec3<T> moved = nodeTransform(variables + 6 * n, g, corners[corner]);
                const T factor(record[corner]);
                for (int c = 0; c < 3; ++c)
                    sum[c] = sum[c] + factor * moved[c];
            }
        }
        weightedDifference(weight, sum, dataPoint<T>(data + 9), residuals);
    }
};

// One closest-point pair: base vertex p with k influences, scan point q with
// unit normal m. Data (9 + 4k): p, q, m, then (w_n, g_n) per influence.
// Residuals (4): point2PointWeight * (D(p) - q), then point2PlaneWeight * m . (D(p) - q).
class FittingPointToPointPointToPlaneFunctor
{
public:
    int nodeCount = 1;
    float point2PointWeight = 1.0f;
    float point2PlaneWeight = 1.0f;

    template <typename T>
    void operator()(const double* data, const T* variables, T* residuals) const
    {
        using namespace EnergyTermsDetail;
        const Vec3<T> d = deformedOffset(nodeCount, data, data + 9, variables);
        weightedDifference(point2PointWeight, d, Vec3<T>(), residuals);
        residuals[3] = weightedNormalComponent(point2PlaneWeight, dataPoint<T>(data + 6), d);
    }
};

} // namespace Wrapping
