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

namespace Block {

template <int N>
class DualVector
{
public:
    double value;
    double derivatives[N];

    DualVector() : value(0.0) { clear(); }
    // Implicit on purpose: constants and data values must lift silently.
    DualVector(double v) : value(v) { clear(); }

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
    void clear()
    {
        for (int k = 0; k < N; ++k)
            derivatives[k] = 0.0;
    }
};

} // namespace Block
