#pragma once
// Block::DualVector: forward-mode automatic differentiation carrying N
// derivatives at once, so that one run of a residual functor yields N
// Jacobian columns. Internal to Block::BlockTypeAutoDiff.
//
// Every derivative component follows exactly the arithmetic of
// DualNumber<double> (same operations, same grouping), so the columns are
// bit-for-bit those of N separate DualNumber runs; only the value part is
// computed once instead of N times. Plain doubles and floats are lifted with
// zero derivatives. A value type; no failure; any thread.
//
// Layout and copies are chosen for speed: the derivatives start on a 16-byte
// boundary so that their loops run on whole SSE registers, and a copy moves
// the value and the derivatives separately. The compiler's bytewise copy of
// the whole object would load the value with its padding as one 16-byte word
// right after the 8-byte store of the value, a store-forwarding stall on every
// temporary; it doubled the time of a Jacobian.

namespace Block {

template <int N>
class DualVector
{
public:
    double value;
    alignas(16) double derivatives[N];

    DualVector() : value(0.0) { clear(); }
    // Implicit on purpose: constants and data values must lift silently.
    DualVector(double v) : value(v) { clear(); }
    DualVector(const DualVector& other) : value(other.value) { copyDerivatives(other); }
    DualVector& operator=(const DualVector& other)
    {
        value = other.value;
        copyDerivatives(other);
        return *this;
    }

    friend DualVector operator+(const DualVector& a, const DualVector& b)
    {
        DualVector r(a.value + b.value, Uninitialised{});
        for (int k = 0; k < N; ++k)
            r.derivatives[k] = a.derivatives[k] + b.derivatives[k];
        return r;
    }
    friend DualVector operator-(const DualVector& a, const DualVector& b)
    {
        DualVector r(a.value - b.value, Uninitialised{});
        for (int k = 0; k < N; ++k)
            r.derivatives[k] = a.derivatives[k] - b.derivatives[k];
        return r;
    }
    friend DualVector operator*(const DualVector& a, const DualVector& b)
    {
        DualVector r(a.value * b.value, Uninitialised{});
        for (int k = 0; k < N; ++k)
            r.derivatives[k] = (a.value * b.derivatives[k]) + (a.derivatives[k] * b.value);
        return r;
    }
    friend DualVector operator/(const DualVector& a, const DualVector& b)
    {
        DualVector r(a.value / b.value, Uninitialised{});
        const double square = b.value * b.value;
        for (int k = 0; k < N; ++k)
            r.derivatives[k] = ((b.value * a.derivatives[k]) - (a.value * b.derivatives[k])) / square;
        return r;
    }
    friend DualVector operator-(const DualVector& a)
    {
        DualVector r(0.0 - a.value, Uninitialised{});
        for (int k = 0; k < N; ++k)
            r.derivatives[k] = 0.0 - a.derivatives[k];
        return r;
    }

    DualVector& operator+=(const DualVector& b) { return *this = *this + b; }
    DualVector& operator-=(const DualVector& b) { return *this = *this - b; }
    DualVector& operator*=(const DualVector& b) { return *this = *this * b; }
    DualVector& operator/=(const DualVector& b) { return *this = *this / b; }

private:
    struct Uninitialised
    {};
    DualVector(double v, Uninitialised) : value(v) {}
    void copyDerivatives(const DualVector& other)
    {
        for (int k = 0; k < N; ++k)
            derivatives[k] = other.derivatives[k];
    }
    void clear()
    {
        for (int k = 0; k < N; ++k)
            derivatives[k] = 0.0;
    }
};

} // namespace Block
