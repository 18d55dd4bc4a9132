#pragma once
// FixedVector: small fixed-size vectors and the few rotations the
// deformation model needs, over any scalar type T that residual functors run
// on (double, DualNumber<double>, ...).
//
// The namespace holds the value type FixedVector::FixedVector<T, N> and the
// free operations crossProduct, rotationVectorToQuaternion and rotate, so a
// functor calls FixedVector::rotate(q, d) for any T. A quaternion is a
// FixedVector<T, 4> stored (w, x, y, z), scalar part first. Rotation vectors
// are modified Rodrigues parameters (axis times tan(angle / 4)), which map
// every vector to a unit quaternion without a square root or a branch, so
// derivatives exist everywhere.
//
// The groupings of the formulas are kept deliberately: on expression-tree
// scalar types they decide the shape of the generated expressions. Element
// access is not range-checked. No failure; safe from any thread.

#include <cstddef>
#include <type_traits>

namespace FixedVector {

template <typename T, int N>
class FixedVector
{
public:
    static_assert(N > 0, "a fixed vector holds at least one element");

    // Every element its own T(0).
    FixedVector()
    {
        for (int i = 0; i < N; ++i)
            elements[i] = T(0.0);
    }

    // N values in order, each converted with T(v): three doubles make a
    // vector of dual numbers with zero derivatives.
    template <typename... U, typename = std::enable_if_t<sizeof...(U) == N && N != 1>>
    FixedVector(const U&... values) : elements{T(values)...}
    {}

    // Lifts a vector of another scalar type, e.g. data doubles to duals.
    template <typename U, typename = std::enable_if_t<!std::is_same<U, T>::value>>
    explicit FixedVector(const FixedVector<U, N>& other)
    {
        for (int i = 0; i < N; ++i)
            elements[i] = T(other[i]);
    }

    static constexpr int size() { return N; }

    T& operator[](int i) { return elements[i]; }
    const T& operator[](int i) const { return elements[i]; }

    friend FixedVector operator+(const FixedVector& a, const FixedVector& b)
    {
        FixedVector r(a);
        for (int i = 0; i < N; ++i)
            r.elements[i] = a.elements[i] + b.elements[i];
        return r;
    }
    friend FixedVector operator-(const FixedVector& a, const FixedVector& b)
    {
        FixedVector r(a);
        for (int i = 0; i < N; ++i)
            r.elements[i] = a.elements[i] - b.elements[i];
        return r;
    }

private:
    T elements[N];
};

template <typename T>
FixedVector<T, 3> crossProduct(const FixedVector<T, 3>& a, const FixedVector<T, 3>& b)
{
    return FixedVector<T, 3>((a[1] * b[2]) - (a[2] * b[1]), (a[2] * b[0]) - (a[0] * b[2]),
                             (a[0] * b[1]) - (a[1] * b[0]));
}

template <typename T>
FixedVector<T, 4> rotationVectorToQuaternion(const T& rx, const T& ry, const T& rz)
{
    const T rr = ((rx * rx) + (ry * ry)) + (rz * rz);
    const T inv = T(1.0) / (rr + T(1.0));
    return FixedVector<T, 4>((T(1.0) - rr) * inv, (T(2.0) * rx) * inv, (T(2.0) * ry) * inv, (T(2.0) * rz) * inv);
}

// d rotated by q = (s, v): d + 2s (v x d) + 2 v x (v x d), which is the
// rotation of d for a unit q, grouped as (d + u) + (v x t).
template <typename T>
FixedVector<T, 3> rotate(const FixedVector<T, 4>& q, const FixedVector<T, 3>& d)
{
    const FixedVector<T, 3> v(q[1], q[2], q[3]);
    FixedVector<T, 3> t = crossProduct(v, d);
    for (int i = 0; i < 3; ++i)
        t[i] = t[i] * T(2.0);
    FixedVector<T, 3> u = t;
    for (int i = 0; i < 3; ++i)
        u[i] = u[i] * q[0];
    return (d + u) + crossProduct(v, t);
}

} // namespace FixedVector
