#pragma once
// Block::BlockTypeAutoDiff: a block type whose Jacobian comes from running
// the residual functor on forward-mode dual numbers.
//
// F has one call operator template: operator()(const double* data,
// const T* variables, T* residuals), written for any scalar T with
// construction from double and + - * / (double, DualNumber<double>, ...),
// assigning all residualCount residuals. The functor is held by value.
// The Jacobian runs the functor on Block::DualVector, eight columns per run
// and the last few on a narrower one; the columns equal those of one
// DualNumber run per column to the bit. The dual arrays live on the stack
// for blocks up to 64 variables, so evaluation does not allocate. Instances
// are used by one thread at a time.

#include "optimization/BlockTypeBase.h"
#include "optimization/DualNumber.h"
#include "optimization/DualVector.h"

#include <cstddef>
#include <new>
#include <vector>

namespace Block {

namespace detail {

// n values of T: up to Inline of them in place, more on the heap. Unlike
// QVarLengthArray (whose inline buffer is only 8-byte aligned) the storage
// keeps T's alignment, which dual vectors need for their SSE loads. Only
// the n values are constructed (default-constructed). Not copyable.
template <typename T, int Inline>
class AlignedArray
{
public:
    explicit AlignedArray(int n) : m_count(n > 0 ? n : 0)
    {
        if (m_count > Inline) {
            m_heap.resize(std::size_t(m_count));
            m_data = m_heap.data();
            return;
        }
        m_data = reinterpret_cast<T*>(m_storage);
        for (int i = 0; i < m_count; ++i)
            new (m_data + i) T();
    }
    ~AlignedArray()
    {
        if (m_heap.empty())
            for (int i = 0; i < m_count; ++i)
                m_data[i].~T();
    }
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;

    T& operator[](int i) { return m_data[i]; }
    T* data() { return m_data; }
    const T* constData() const { return m_data; }

private:
    alignas(T) unsigned char m_storage[sizeof(T) * Inline];
    std::vector<T> m_heap;
    T* m_data = nullptr;
    int m_count;
};

} // namespace detail

template <typename F>
class BlockTypeAutoDiff : public BlockTypeBase
{
public:
    BlockTypeAutoDiff(const F& functor, int residualCount, int variableCount, int dataCount)
        : functor(functor), m_residualCount(residualCount), m_variableCount(variableCount), m_dataCount(dataCount)
    {}
    virtual ~BlockTypeAutoDiff() = default;

    void evaluate(const double* data, const double* variables, double* residuals) override
    {
        functor(data, variables, residuals);
    }

    void evaluateJacobian(const double* data, const double* variables, double* jacobian, int first, int end) override
    {
        // Whole runs of eight columns, then the rest on the narrowest dual
        // vector that holds it (a nine-variable block costs one eight-wide
        // and one two-wide run instead of two eight-wide ones).
        const int whole = first + (end - first) / 8 * 8;
        if (whole > first)
            runColumns<8>(data, variables, jacobian, first, first, whole);
        const int rest = end - whole;
        if (rest > 4)
            runColumns<8>(data, variables, jacobian, first, whole, end);
        else if (rest > 2)
            runColumns<4>(data, variables, jacobian, first, whole, end);
        else if (rest > 0)
            runColumns<2>(data, variables, jacobian, first, whole, end);
    }

    int residualCount() override { return m_residualCount; }
    int variableCount() override { return m_variableCount; }
    int dataCount() override { return m_dataCount; }

    F functor;

private:
    // Columns from <= c < to, width per functor run; first is the column
    // range's start that the output is laid out from.
    template <int width>
    void runColumns(const double* data, const double* variables, double* jacobian, int first, int from, int to)
    {
        using Dual = DualVector<width>;
        const int n = m_variableCount;
        const int m = m_residualCount;
        detail::AlignedArray<Dual, 64> duals(n);
        detail::AlignedArray<Dual, 16> residuals(m);
        for (int j = 0; j < n; ++j)
            duals[j] = Dual(variables[j]);
        for (int c0 = from; c0 < to; c0 += width) {
            const int count = to - c0 < width ? to - c0 : width;
            for (int i = 0; i < count; ++i)
                duals[c0 + i].derivatives[i] = 1.0;
            functor(data, duals.constData(), residuals.data());
            for (int k = 0; k < m; ++k)
                for (int i = 0; i < count; ++i)
                    jacobian[(c0 + i - first) + k * n] = residuals[k].derivatives[i];
            for (int i = 0; i < count; ++i)
                duals[c0 + i].derivatives[i] = 0.0;
        }
    }

    int m_residualCount;
    int m_variableCount;
    int m_dataCount;
};

} // namespace Block
