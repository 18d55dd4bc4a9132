#pragma once
// Base of the materials that turn one data source into pixels with a GLSL
// program. Material shaders pull vertices by index: the only attributes are
// float indices, and positions, normals, texture coordinates and colours are
// looked up in texture buffers.
//
// Ownership: a material owns its programs and the GL objects it creates and
// deletes them in its destructor (a context of the shared family current);
// never the data source or a texture handed to it. Threads: GUI thread; a
// context must be current at construction. Failure: a program that failed to
// build stays null and the material draws nothing; a context that cannot read
// textures in the vertex shader draws nothing either, with one warning.
#include <QtGlobal>
#include <qopengl.h>

class QOpenGLFunctions;
class QOpenGLShaderProgram;
class VGLTexBuffer;

namespace Velm {

class VGLBufferFloat;
class VGLBufferIndex;
class VGLData;
class VGLMaterialContext;

class VGLMaterial
{
public:
    VGLMaterial();
    virtual ~VGLMaterial();

    virtual void draw(const VGLMaterialContext& context, VGLData* data) = 0;

protected:
    QOpenGLFunctions* functions() const { return m_functions; }

    // Binds the attribute that drives the draw to location 0 (a compatibility
    // context draws nothing while attribute 0 is off) and relinks. Deletes the
    // program and returns null when the relink fails.
    static QOpenGLShaderProgram* pinDrawingAttribute(QOpenGLShaderProgram* program, const char* name);

    // Enables the named one-float attribute from the buffer; returns its
    // location, -1 when the program does not use it or the buffer is missing.
    int enableIndexAttribute(QOpenGLShaderProgram* program, const char* name, VGLBufferFloat* buffer);
    void disableAttribute(int location);
    // Binds the texture buffer to the unit and sets the sampler and its side.
    void bindTexBuffer(QOpenGLShaderProgram* program, int unit, VGLTexBuffer* buffer, const char* sampler,
                       const char* sideName);
    // Binds texture 0 on units 0 .. count - 1 and selects unit 0 again.
    void releaseTextureUnits(int count);
    // The listed corners (edge ends) when a selection is given, else all of stream.
    void drawStream(GLenum mode, VGLBufferFloat* stream, VGLBufferIndex* selection);

    // Vertex-array path: whether this material uses it, an attribute from host
    // memory, and the draw of count vertices (or of the selection's host copy).
    bool usesVertexArrays() const { return m_vertexArrays; }
    int enableHostAttribute(QOpenGLShaderProgram* program, const char* name, const QByteArray& bytes, int components,
                            GLenum type, bool normalized);
    void drawHostStream(GLenum mode, int count, VGLBufferIndex* selection);

private:
    Q_DISABLE_COPY(VGLMaterial)

    QOpenGLFunctions* m_functions = nullptr;
    bool m_vertexArrays = false;
};

} // namespace Velm
