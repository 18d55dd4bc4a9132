#pragma once
// Counted handle of a data object with copy-on-write: every handle owns one
// count of the object it points at; the last handle to let go removes the
// object from the registry and deletes it. Writers call dataForWrite(), which
// clones a shared object first, so a change never shows through another handle.
//
// Ownership: a handle made from a raw pointer adopts a freshly created object.
// Threads: counts are plain integers; handles, their objects and the registry
// belong to one thread. Failure: none; a null handle answers null, -1 or an
// empty text wherever an object is needed.

#include <QJsonValue>
#include <QString>

namespace Velm {

class VData;
class VDataType;

class VDataRef
{
public:
    VDataRef() = default;
    // Adopts a freshly created object (count 0): it gains one count and
    // enters the registry.
    explicit VDataRef(VData* fresh);
    VDataRef(const VDataRef& other);
    VDataRef& operator=(const VDataRef& other);
    ~VDataRef();

    bool isNull() const { return m_data == nullptr; }
    VData* data() const { return m_data; }
    VDataType* type() const;
    int typeId() const;
    QString typeName() const;
    QJsonValue toJson() const;
    // Order of the two values; a null handle orders before every object.
    int compare(const VDataRef& other) const;

    // Forwarded to the object; setAttribute changes it in place, so callers
    // that may share the object call dataForWrite() first.
    bool hasAttribute(const QString& name) const;
    VDataRef attribute(const QString& name) const;
    void setAttribute(const QString& name, const VDataRef& value);
    void* auxiliary() const;

    // Replaces the object by a private clone; nothing for a null handle.
    void detach();
    void detachIfShared();
    // The object, cloned first when another handle shares it; null for a
    // null handle.
    VData* dataForWrite();

    bool operator==(const VDataRef& other) const { return m_data == other.m_data; }
    bool operator!=(const VDataRef& other) const { return m_data != other.m_data; }

private:
    static void retain(VData* data);
    static void release(VData* data);

    VData* m_data = nullptr;
};

} // namespace Velm
