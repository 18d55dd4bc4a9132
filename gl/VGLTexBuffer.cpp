#include "gl/VGLTexBuffer.h"

#include "gl/GLHelpers.h"
#include "gl/Revisions.h"
#include "gl/VGLFeatures.h"

#include <QOpenGLFunctions>
#include <QtGlobal>

#include <cmath>

int VGLTexBuffer::sideForCount(int count)
{
    if (count <= 0)
        return 0;
    int side = int(std::ceil(std::sqrt(double(count))));
    // Guard the double rounding at perfect squares.
    while (side > 1 && qint64(side - 1) * (side - 1) >= count)
        --side;
    while (qint64(side) * side < count)
        ++side;
    return side;
}

VGLTexBuffer::VGLTexBuffer(int count, GLint internalFormat, GLenum format, GLenum type, int bytesPerComponent,
                           int componentCount)
    : m_count(qMax(0, count)), m_internalFormat(internalFormat), m_format(format), m_type(type),
      m_bytesPerComponent(bytesPerComponent), m_componentCount(componentCount), m_side(sideForCount(count))
{
    static const GLfloat transparentBlack[4] = {0.f, 0.f, 0.f, 0.f};
    const Velm::VGLFeatures features = Velm::VGLFeatures::current();
    m_keepHostData = !features.vertexPulling();
    m_revision = Velm::nextRevision();
    // Float storage the context does not know would only raise errors; such
    // buffers live in host memory alone.
    const bool storable = type != GL_FLOAT || features.floatTextures;
    m_textureId = Velm::createTexture2D(storable ? m_side : 0, storable ? m_side : 0,
                                        storable ? internalFormat : GL_RGBA, storable ? format : GL_RGBA,
                                        storable ? type : GL_UNSIGNED_BYTE, GL_NEAREST, GL_CLAMP_TO_BORDER);
    if (!storable)
        m_side = 0;
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, transparentBlack);
    glBindTexture(GL_TEXTURE_2D, 0);
}

VGLTexBuffer::~VGLTexBuffer()
{
    glDeleteTextures(1, &m_textureId);
}

void VGLTexBuffer::setData(const void* data)
{
    if (!data)
        return;
    m_revision = Velm::nextRevision();
    if (m_keepHostData)
        m_hostData = QByteArray(static_cast<const char*>(data), m_count * elementBytes());
    if (m_side == 0)
        return;
    const int fullRows = m_count / m_side;
    const int rest = m_count - fullRows * m_side;
    // Rows of RGB floats are not always 4-byte aligned multiples of 8; be exact.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    if (fullRows > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_side, fullRows, m_format, m_type, data);
    if (rest > 0) {
        const char* tail = static_cast<const char*>(data) + qint64(fullRows) * m_side * elementBytes();
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, fullRows, rest, 1, m_format, m_type, tail);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void VGLTexBuffer::bind() const
{
    glBindTexture(GL_TEXTURE_2D, m_textureId);
}

void VGLTexBuffer::release() const
{
    glBindTexture(GL_TEXTURE_2D, 0);
}
