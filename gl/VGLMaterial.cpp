/*
 * Common steps for materials that draw on one of two paths, chosen at construction from the
 * features of the current context. enableIndexAttribute, bindTexBuffer and drawStream feed shaders
 * that look values up in textures; enableHostAttribute and drawHostStream feed arrays from host
 * memory. After its draw call a material disables the attributes and clears the texture units it
 * used.
 */
#include "gl/VGLMaterial.h"

#include "gl/VGLBufferFloat.h"
#include "gl/VGLBufferIndex.h"
#include "gl/VGLFeatures.h"
#include "gl/VGLTexBuffer.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

namespace Velm {

VGLMaterial::VGLMaterial()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    m_functions = context ? context->functions() : nullptr;
    m_vertexArrays = context && !VGLFeatures::current().vertexPulling();
    // Static, so the message appears once per process however many materials are made.
    static bool told = false;
    if (m_vertexArrays && !told) {
        told = true;
        qInfo("This OpenGL driver cannot read float textures in vertex shaders: meshes are drawn from vertex arrays");
    }
}

VGLMaterial::~VGLMaterial() = default;

QOpenGLShaderProgram* VGLMaterial::pinDrawingAttribute(QOpenGLShaderProgram* program, const char* name)
{
    if (!program)
        return nullptr;
    // A location binding takes effect only at the next link, hence the link that follows even for
    // a program already linked.
    program->bindAttributeLocation(name, 0);
    if (!program->link()) {
        qCritical().noquote() << QStringLiteral("Failed to link the shader program!\n%1").arg(program->log());
        delete program;
        return nullptr;
    }
    return program;
}

int VGLMaterial::enableIndexAttribute(QOpenGLShaderProgram* program, const char* name, VGLBufferFloat* buffer)
{
    const int location = program->attributeLocation(name);
    if (location < 0 || !buffer || !buffer->bind())
        return -1;
    m_functions->glEnableVertexAttribArray(GLuint(location));
    m_functions->glVertexAttribPointer(GLuint(location), 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    buffer->release();
    return location;
}

void VGLMaterial::disableAttribute(int location)
{
    if (location >= 0)
        m_functions->glDisableVertexAttribArray(GLuint(location));
}

void VGLMaterial::bindTexBuffer(QOpenGLShaderProgram* program, int unit, VGLTexBuffer* buffer, const char* sampler,
                                const char* sideName)
{
    m_functions->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    // A missing buffer clears the unit, so the sampler cannot read a texture left there by an
    // earlier draw.
    if (buffer)
        buffer->bind();
    else
        glBindTexture(GL_TEXTURE_2D, 0);
    program->setUniformValue(sampler, unit);
    program->setUniformValue(sideName, buffer ? buffer->sideF() : 0.0f);
}

void VGLMaterial::releaseTextureUnits(int count)
{
    // Counting down leaves unit 0 active: a count of 4 visits 3, 2, 1, 0. A count of 0 changes
    // nothing.
    for (int unit = count - 1; unit >= 0; --unit) {
        m_functions->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void VGLMaterial::drawStream(GLenum mode, VGLBufferFloat* stream, VGLBufferIndex* selection)
{
    // An empty selection draws nothing; only a null one means the whole stream.
    if (selection) {
        if (selection->isEmpty() || !selection->bind())
            return;
        glDrawElements(mode, selection->count(), GL_UNSIGNED_INT, nullptr);
        selection->release();
        return;
    }
    if (stream && stream->count() > 0)
        glDrawArrays(mode, 0, stream->count());
}

int VGLMaterial::enableHostAttribute(QOpenGLShaderProgram* program, const char* name, const QByteArray& bytes,
                                     int components, GLenum type, bool normalized)
{
    const int location = program->attributeLocation(name);
    if (location < 0 || bytes.isEmpty())
        return -1;
    // Client memory, not a buffer object, is the source.
    m_functions->glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_functions->glEnableVertexAttribArray(GLuint(location));
    // Only the address is stored, so the bytes must stay alive and unmoved until the draw call.
    m_functions->glVertexAttribPointer(GLuint(location), components, type, normalized ? GL_TRUE : GL_FALSE, 0,
                                       bytes.constData());
    return location;
}

void VGLMaterial::drawHostStream(GLenum mode, int count, VGLBufferIndex* selection)
{
    // With an element buffer bound, the index pointer below would be taken as an offset into it.
    m_functions->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (selection) {
        const QByteArray& indices = selection->hostData();
        if (!indices.isEmpty())
            glDrawElements(mode, indices.size() / int(sizeof(quint32)), GL_UNSIGNED_INT, indices.constData());
        return;
    }
    if (count > 0)
        glDrawArrays(mode, 0, count);
}

} // namespace Velm
