#pragma once
// The process-wide list of data objects that handles keep alive, in the order
// in which they entered; for diagnostics (VDataRef maintains it, nothing else
// reads it). Created on first use and never destroyed.
// Threads: unlocked; it belongs to the thread that uses the data objects.

#include <QVector>

namespace Velm {

class VData;

class VDataRegistry
{
public:
    static VDataRegistry& instance();

    void add(VData* data);
    // Removes the first entry equal to the pointer; nothing when absent.
    void remove(VData* data);
    int count() const { return m_objects.size(); }
    VData* at(int index) const { return m_objects.at(index); }
    bool contains(const VData* data) const;

private:
    VDataRegistry() = default;

    QVector<VData*> m_objects;
};

} // namespace Velm
