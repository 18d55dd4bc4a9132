#pragma once
// splm_pooled_array: a work array of the sparse solver taken from the pool of
// large blocks (optimization/LargeBlockPool.h), so that arrays of tens of
// megabytes come on huge pages and are served again from blocks freed by
// earlier solves instead of being faulted in page by page.
//
// For trivially copyable element types only; elements are never initialised.
// ensure() keeps the block while a request fits in it and otherwise replaces
// it (contents lost), throwing std::bad_alloc when memory cannot be had. Not
// copyable; one owner, no internal locking.

#include "optimization/LargeBlockPool.h"

#include <cstddef>
#include <new>
#include <type_traits>

template <typename T>
class splm_pooled_array
{
    static_assert(std::is_trivially_copyable<T>::value, "pooled arrays hold plain values");

public:
    splm_pooled_array() = default;
    splm_pooled_array(const splm_pooled_array&) = delete;
    splm_pooled_array& operator=(const splm_pooled_array&) = delete;
    ~splm_pooled_array() { release(); }

    T* ensure(std::size_t count)
    {
        if (count > m_capacity || !m_data) {
            release();
            const std::size_t room = count > 0 ? count : 1;
            m_data = static_cast<T*>(SparseLMBackend::allocateLargeBlock(room * sizeof(T)));
            if (!m_data)
                throw std::bad_alloc();
            m_capacity = room;
        }
        return m_data;
    }
    void release()
    {
        SparseLMBackend::releaseLargeBlock(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }
    T* data() const { return m_data; }
    T& operator[](std::size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    std::size_t m_capacity = 0;
};
