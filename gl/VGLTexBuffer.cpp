/*
 * Stores a linear array of elements in a square texture, row by row, so that element i sits at
 * column i % side and row i / side. The side is fixed at construction; setData() replaces the
 * whole array and setRange() a part of it, and both take a new revision number. Where the context
 * lacks vertex pulling, the same bytes are also kept in host memory.
 */
#include "gl/VGLTexBuffer.h"

#include "gl/GLHelpers.h"
#include "gl/Revisions.h"
#include "gl/VGLFeatures.h"

#include <QOpenGLFunctions>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>

// Finds the smallest square that holds count elements: 9 gives 3, while 10 gives 4 and leaves six
// texels unused.
int VGLTexBuffer::sideForCount(int count)
{
    if (count <= 0)
        return 0;
    int side = int(std::ceil(std::sqrt(double(count))));
    // Guard the double rounding at perfect squares.
    while (side > 1 && qint64(side - 1) * (side - 1) >= count)
        --side;
    // The opposite correction: grows the side if the rounded root came out too small.
    while (qint64(side) * side < count)
        ++side;
    return side;
}

VGLTexBuffer::VGLTexBuffer(int count, GLint internalFormat, GLenum format, GLenum type, int bytesPerComponent,
                           int componentCount)
    : m_count(qMax(0, count)), m_internalFormat(internalFormat), m_format(format), m_type(type),
      m_bytesPerComponent(bytesPerComponent), m_componentCount(componentCount), m_side(sideForCount(count))
{
    // With border clamping, a lookup outside the square reads zeros instead of repeating an edge
    // element.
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
    // A side of zero marks a buffer without texture storage; both upload methods then stop after
    // the host copy.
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

// Expects count elements, tightly packed. Null leaves the contents and the revision as they were.
void VGLTexBuffer::setData(const void* data)
{
    if (!data)
        return;
    m_revision = Velm::nextRevision();
    if (m_keepHostData)
        m_hostData = QByteArray(static_cast<const char*>(data), m_count * elementBytes());
    // Also keeps the divisions below from dividing by zero when the buffer is empty.
    if (m_side == 0)
        return;
    // The last row may be partial and needs its own upload, or GL would read past the end of data.
    // With 10 elements and side 4, two full rows go first, then 2 elements into row 2.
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

// Rejects a range that does not fit entirely and writes none of it; an empty range succeeds
// without a new revision.
bool VGLTexBuffer::setRange(int first, int elementCount, const void* data)
{
    // The sum is taken in 64 bits, so a large first cannot overflow and pass the check.
    if (!data || first < 0 || elementCount < 0 || qint64(first) + elementCount > m_count)
        return false;
    if (elementCount == 0)
        return true;
    m_revision = Velm::nextRevision();
    const int bytes = elementBytes();
    if (m_keepHostData) {
        // Gives the host copy its full size even if setData() has not run yet, so the copy below
        // stays within it.
        m_hostData.resize(m_count * bytes);
        std::memcpy(m_hostData.data() + qint64(first) * bytes, data, size_t(elementCount) * size_t(bytes));
    }
    if (m_side == 0)
        return true;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    // The range in rows of the square: the rest of a first row begun, the whole rows,
    // then the beginning of a last row.
    const char* from = static_cast<const char*>(data);
    int element = first;
    const int end = first + elementCount;
    // With side 4, first 3 and 8 elements, the passes write 1 element at the end of row 0, all 4
    // of row 1, then 3 at the start of row 2.
    while (element < end) {
        const int x = element % m_side;
        const int y = element / m_side;
        int written = 0;
        if (x == 0 && end - element >= m_side) {
            const int rows = (end - element) / m_side;
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, m_side, rows, m_format, m_type, from);
            written = rows * m_side;
        } else {
            written = std::min(m_side - x, end - element);
            glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, written, 1, m_format, m_type, from);
        }
        element += written;
        from += qint64(written) * bytes;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Restores the GL default, which other uploads may rely on.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

void VGLTexBuffer::bind() const
{
    glBindTexture(GL_TEXTURE_2D, m_textureId);
}

void VGLTexBuffer::release() const
{
    glBindTexture(GL_TEXTURE_2D, 0);
}
