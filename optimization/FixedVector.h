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
#include <utility>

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
        return FixedVector(
            Generated{}, [&](int i) { return a.elements[i] + b.elements[i]; }, std::make_integer_sequence<int, N>());
    }
    friend FixedVector operator-(const FixedVector& a, const FixedVector& b)
    {
        return FixedVector(
            Generated{}, [&](int i) { return a.elements[i] - b.elements[i]; }, std::make_integer_sequence<int, N>());
    }

    // Element i is make(i), built in place: results of the element
    // operations are not copied again (on dual numbers a copy is a long
    // walk through memory).
    template <typename Make>
    static FixedVector generate(const Make& make)
    {
        return FixedVector(Generated{}, make, std::make_integer_sequence<int, N>());
    }

private:
    struct Generated
    {};
    template <typename Make, int... I>
    FixedVector(Generated, const Make& make, std::integer_sequence<int, I...>) : elements{make(I)...}
    {}

    T elements[N];
};

template <typename T>
FixedVector<T, 3> crossProduct(const FixedVector<T, 3>& a, const FixedVector<T, 3>& b)
{
    // Element i is a[i + 1] b[i + 2] - a[i + 2] b[i + 1], indices modulo 3.
    return FixedVector<T, 3>::generate([&](int i) {
        const int j = i == 2 ? 0 : i + 1, k = i == 0 ? 2 : i - 1;
        return (a[j] * b[k]) - (a[k] * b[j]);
    });
}

template <typename T>
FixedVector<T, 4> rotationVectorToQuaternion(const T& rx, const T& ry, const T& rz)
{
    const T rr = ((rx * rx) + (ry * ry)) + (rz * rz);
    const T inv = T(1.0) / (rr + T(1.0));
    const T* const axes[3] = {&rx, &ry, &rz};
    return FixedVector<T, 4>::generate(
        [&](int i) { return i == 0 ? (T(1.0) - rr) * inv : (T(2.0) * *axes[i - 1]) * inv; });
}

// d rotated by q = (s, v): d + 2s (v x d) + 2 v x (v x d), which is the
// rotation of d for a unit q, grouped as (d + u) + (v x t).
template <typename T>
FixedVector<T, 3> rotate(const FixedVector<T, 4>& q, const FixedVector<T, 3>& d)
{
    const FixedVector<T, 3> v(q[1], q[2], q[3]);
    const FixedVector<T, 3> vd = crossProduct(v, d);
    const auto t = FixedVector<T, 3>::generate([&](int i) { return vd[i] * T(2.0); });
    const auto u = FixedVector<T, 3>::generate([&](int i) { return t[i] * q[0]; });
    return (d + u) + crossProduct(v, t);
}

} // namespace FixedVector
