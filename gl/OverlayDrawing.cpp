/*
 * Gathers the GL steps that overlays repeat: building a program, filling a vertex buffer and
 * switching attributes on and off around a draw. File-based programs and texts load the embedded
 * resources first, while programs built from source need none. The locations returned by
 * enableInterleavedAttributes are meant to be passed to disableAttributes after the draw.
 */
#include "gl/OverlayDrawing.h"

#include "gl/GLHelpers.h"
#include "gl/VGLMaterial.h"
#include "gl/VGLRenderContext.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

// Stays outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void loadOverlayShaderResources()
{
    Q_INIT_RESOURCE(shaders_overlays);
}

namespace Velm {

namespace {

// The materials' relink of a program with its drawing attribute at location 0.
struct DrawingAttribute : VGLMaterial
{
    using VGLMaterial::pinDrawingAttribute;
};

QOpenGLShaderProgram* bindFirstAttribute(QOpenGLShaderProgram* program, const char* name)
{
    return name ? DrawingAttribute::pinDrawingAttribute(program, name) : program;
}

} // namespace

void initOverlayResources()
{
    // The comma expression runs the loader while the static is initialised, so later calls skip
    // it.
    static const bool loaded = (loadOverlayShaderResources(), true);
    Q_UNUSED(loaded);
}

QOpenGLShaderProgram* createOverlayProgram(const QString& vertexFile, const QString& fragmentFile,
                                           const char* drawingAttribute)
{
    initOverlayResources();
    return bindFirstAttribute(createShaderProgram(vertexFile, fragmentFile), drawingAttribute);
}

QOpenGLShaderProgram* createOverlayProgramFromSource(const QString& vertexSource, const QString& fragmentSource,
                                                     const char* drawingAttribute)
{
    return bindFirstAttribute(createShaderProgramFromSource(vertexSource, fragmentSource), drawingAttribute);
}

QOpenGLFunctions* drawingFunctions(const VGLRenderContext& context)
{
    if (context.functions())
        return context.functions();
    QOpenGLContext* current = QOpenGLContext::currentContext();
    return current ? current->functions() : nullptr;
}

QString readOverlayText(const QString& path)
{
    initOverlayResources();
    return readTextFile(path);
}

QOpenGLBuffer* newStaticArrayBuffer(const void* data, int bytes)
{
    auto* buffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    buffer->create();
    // Must precede allocate(), which passes the usage hint to GL.
    buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    if (buffer->bind()) {
        buffer->allocate(data, bytes);
        buffer->release();
    }
    // If binding failed, the result is still a non-null buffer, but without the data.
    return buffer;
}

// Entry a of the result belongs to attribute a. For records of a 3-float position and a 2-float
// texture coordinate, the offsets are 0 and 12 and the stride is 20. If the buffer cannot be
// bound, all entries stay -1 and disableAttributes does nothing.
QVector<int> enableInterleavedAttributes(QOpenGLShaderProgram* program, QOpenGLBuffer* buffer,
                                         const QVector<OverlayAttribute>& attributes, int stride)
{
    QVector<int> locations(attributes.size(), -1);
    if (!buffer || !buffer->bind())
        return locations;
    for (int a = 0; a < attributes.size(); ++a) {
        const int location = program->attributeLocation(attributes[a].name);
        if (location < 0)
            continue;
        program->setAttributeBuffer(location, GL_FLOAT, attributes[a].offset, attributes[a].floatCount, stride);
        program->enableAttributeArray(location);
        locations[a] = location;
    }
    buffer->release();
    return locations;
}

void disableAttributes(QOpenGLShaderProgram* program, const QVector<int>& locations)
{
    for (int location : locations)
        if (location >= 0)
            program->disableAttributeArray(location);
}

} // namespace Velm
