#pragma once
// GL vertex and index buffers of fixed element count: per-corner and per-edge
// index streams, selection index lists, corner colours, line end points.
//
// Ownership: owns its QOpenGLBuffer. Threads: GUI thread, with a context of
// the shared family current for construction, use and destruction. Failure: a
// buffer that cannot be created or bound logs "Failed to bind GL buffer" at
// critical level and stays empty (count 0), so it draws nothing.
#include <QByteArray>
#include <QOpenGLBuffer>
#include <QtGlobal>

namespace Velm {

class VGLBuffer
{
public:
    virtual ~VGLBuffer();

    virtual int count() const = 0;
    bool bind();
    void release();
    GLuint bufferId() const;
    bool isEmpty() const { return count() == 0; }
    // Host copy of the content (empty unless the context lacks vertex pulling)
    // and a number that changes with every upload of any buffer.
    const QByteArray& hostData() const { return m_hostData; }
    quint64 revision() const { return m_revision; }

protected:
    VGLBuffer() = default;
    // Creates the buffer of this type with the bytes (static draw); returns
    // false, with the buffer left empty, when it cannot be bound.
    bool create(QOpenGLBuffer::Type type, const void* data, int bytes);
    // Overwrites the content from offset 0.
    void write(const void* data, int bytes);

private:
    VGLBuffer(const VGLBuffer&) = delete;
    VGLBuffer& operator=(const VGLBuffer&) = delete;

    QOpenGLBuffer* m_buffer = nullptr;
    bool m_keepHostData = false;
    QByteArray m_hostData;
    quint64 m_revision = 0;
};

} // namespace Velm
