#pragma once
// An array of N elements stored in a square texture of side ceil(sqrt(N)), read
// by index in shaders. Element i is texel (i mod side, i div side), rows from
// GL row 0; a shader samples it at ((x + 0.5) / side, (y + 0.5) / side) with
// nearest filtering and a transparent black border, so no neighbours mix.
// Texels at and after index N are never written.
//
// On a context that cannot read float textures in vertex shaders the buffer
// also keeps its elements in host memory, from which the materials gather
// per-corner vertex arrays instead.
//
// Ownership: owns its GL texture. Threads: GUI thread, with a context of the
// shared family current for construction, upload and destruction. Failure:
// upload errors are GL's; arrays of the wrong length are refused by the typed
// setData of the members.
#include <QByteArray>
#include <qopengl.h>

class VGLTexBuffer
{
public:
    VGLTexBuffer(int count, GLint internalFormat, GLenum format, GLenum type, int bytesPerComponent,
                 int componentCount);
    virtual ~VGLTexBuffer();

    // Uploads count elements from data (nothing for an empty buffer).
    void setData(const void* data);
    // Uploads elements first to first + elementCount - 1 from data, which holds just
    // those; the other texels keep what they hold. A range outside the buffer is
    // refused (false) and uploads nothing.
    bool setRange(int first, int elementCount, const void* data);
    // Binds the texture to GL_TEXTURE_2D of the active unit (materials choose it).
    void bind() const;
    void release() const;

    int count() const { return m_count; }
    int side() const { return m_side; }
    float sideF() const { return float(m_side); }
    GLuint textureId() const { return m_textureId; }
    int componentCount() const { return m_componentCount; }
    int elementBytes() const { return m_bytesPerComponent * m_componentCount; }

    // Elements kept in host memory (empty unless the context lacks vertex
    // pulling), and a number that changes with every upload of any buffer.
    const QByteArray& hostData() const { return m_hostData; }
    quint64 revision() const { return m_revision; }

    static int sideForCount(int count);

private:
    VGLTexBuffer(const VGLTexBuffer&) = delete;
    VGLTexBuffer& operator=(const VGLTexBuffer&) = delete;

    int m_count = 0;
    GLint m_internalFormat = 0;
    GLenum m_format = 0;
    GLenum m_type = 0;
    int m_bytesPerComponent = 0;
    int m_componentCount = 0;
    int m_side = 0;
    GLuint m_textureId = 0;
    bool m_keepHostData = false;
    QByteArray m_hostData;
    quint64 m_revision = 0;
};
