#pragma once
// DualNumber: forward-mode automatic differentiation with one derivative.
//
// A value type over a scalar T (double for Jacobians, or any type that
// offers construction from double, copy, assignment and + - * /). Residual
// functors are written once as templates and run on double for residuals and
// on DualNumber<double> for one Jacobian column per run: seed the derivative
// of one variable with 1 and every residual's derivative is that column.
//
// Plain scalars (constants, data values, float weights) meeting a dual number
// are lifted to a dual number with derivative T(0), so functors may mix them
// freely. No operation checks its operands: a zero divisor follows the
// arithmetic of T (IEEE on double). Safe to use from any thread.

template <typename T>
class DualNumber
{
public:
    T value;
    T derivative;

    DualNumber() : value(0.0), derivative(0.0) {}
    // Implicit on purpose: constants and data values must lift silently.
    DualNumber(const T& v) : value(v), derivative(0.0) {}
    DualNumber(const T& v, const T& d) : value(v), derivative(d) {}

    // Hidden friends so that a double or float operand converts to the dual
    // type on either side without a template argument to deduce.
    friend DualNumber operator+(const DualNumber& a, const DualNumber& b)
    {
        return DualNumber(a.value + b.value, a.derivative + b.derivative);
    }
    friend DualNumber operator-(const DualNumber& a, const DualNumber& b)
    {
        return DualNumber(a.value - b.value, a.derivative - b.derivative);
    }
    friend DualNumber operator*(const DualNumber& a, const DualNumber& b)
    {
        return DualNumber(a.value * b.value, (a.value * b.derivative) + (a.derivative * b.value));
    }
    friend DualNumber operator/(const DualNumber& a, const DualNumber& b)
    {
        return DualNumber(a.value / b.value,
                          ((b.value * a.derivative) - (a.value * b.derivative)) / (b.value * b.value));
    }
    friend DualNumber operator-(const DualNumber& a) { return DualNumber(T(0.0) - a.value, T(0.0) - a.derivative); }

    DualNumber& operator+=(const DualNumber& b) { return *this = *this + b; }
    DualNumber& operator-=(const DualNumber& b) { return *this = *this - b; }
    DualNumber& operator*=(const DualNumber& b) { return *this = *this * b; }
    DualNumber& operator/=(const DualNumber& b) { return *this = *this / b; }
};
