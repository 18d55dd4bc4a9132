#pragma once
// Pieces the overlays (markers, labels, dots, lines, 2D images) share: their
// shader programs, whose texts live in their own resource file, static vertex
// buffers and interleaved vertex attributes.
//
// Threads: GUI thread with a context of the shared family current. Failure:
// as the program builders of GLHelpers (a critical log line, null result).
#include <QString>
#include <QVector>

class QOpenGLBuffer;
class QOpenGLFunctions;
class QOpenGLShaderProgram;

namespace Velm {

class VGLRenderContext;

// Makes the overlay shader resources available (once per process).
void initOverlayResources();

// Program from two resource files or two texts. The attribute named
// drawingAttribute (when given) is bound to location 0, which compatibility
// contexts need enabled for a draw to produce anything.
QOpenGLShaderProgram* createOverlayProgram(const QString& vertexFile, const QString& fragmentFile,
                                           const char* drawingAttribute);
QOpenGLShaderProgram* createOverlayProgramFromSource(const QString& vertexSource, const QString& fragmentSource,
                                                     const char* drawingAttribute);

// The function table of the context drawing now: the render context's, else
// the current context's; null without either. Never keep one across draws:
// the table dies with its context.
QOpenGLFunctions* drawingFunctions(const VGLRenderContext& context);

// Text of an overlay shader resource (null when missing, logged).
QString readOverlayText(const QString& path);

// A new GL array buffer (static draw) holding the bytes, left unbound.
QOpenGLBuffer* newStaticArrayBuffer(const void* data, int bytes);

struct OverlayAttribute
{
    const char* name;
    int offset;     // bytes into the record
    int floatCount; // float components
};
// Points the program's attributes at the records of the buffer and enables
// them; the locations, -1 for attributes the program lacks.
QVector<int> enableInterleavedAttributes(QOpenGLShaderProgram* program, QOpenGLBuffer* buffer,
                                         const QVector<OverlayAttribute>& attributes, int stride);
void disableAttributes(QOpenGLShaderProgram* program, const QVector<int>& locations);

} // namespace Velm
