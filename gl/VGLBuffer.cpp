/*
 * Wraps one QOpenGLBuffer for typed subclasses, which create it in their constructors and may
 * overwrite it later. Each successful upload takes a new revision, so a cache can tell that the
 * content changed.
 */
#include "gl/VGLBuffer.h"

#include "gl/Revisions.h"
#include "gl/VGLFeatures.h"

#include <QDebug>

namespace Velm {

VGLBuffer::~VGLBuffer()
{
    delete m_buffer;
}

bool VGLBuffer::bind()
{
    return m_buffer && m_buffer->bind();
}

void VGLBuffer::release()
{
    if (m_buffer)
        m_buffer->release();
}

GLuint VGLBuffer::bufferId() const
{
    return m_buffer ? m_buffer->bufferId() : 0;
}

bool VGLBuffer::create(QOpenGLBuffer::Type type, const void* data, int bytes)
{
    // Replaces the pointer without deleting an earlier buffer, so call it once per object.
    m_buffer = new QOpenGLBuffer(type);
    m_buffer->create();
    m_buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    if (!m_buffer->bind()) {
        // The process goes on: an empty buffer draws nothing.
        qCritical("Failed to bind GL buffer");
        return false;
    }
    m_buffer->allocate(data, bytes);
    m_buffer->release();
    m_revision = nextRevision();
    m_keepHostData = !VGLFeatures::current().vertexPulling();
    if (m_keepHostData)
        m_hostData = QByteArray(static_cast<const char*>(data), bytes);
    return true;
}

void VGLBuffer::write(const void* data, int bytes)
{
    if (!bind())
        return;
    // Overwrites existing storage without resizing it; offset 0 plus bytes must fit what create
    // allocated.
    m_buffer->write(0, data, bytes);
    release();
    m_revision = nextRevision();
    if (m_keepHostData)
        m_hostData = QByteArray(static_cast<const char*>(data), bytes);
}

} // namespace Velm
