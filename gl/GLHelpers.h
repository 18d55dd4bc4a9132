#pragma once
// Small helpers every GL class uses: draining the error flag, building shader
// programs from resource files or source texts, colour conversion for uniforms,
// and reading a text resource.
//
// Threads: GUI thread, with a context of the shared family current for the GL
// functions. Failure: program builders log one critical line and return null;
// readTextFile logs at debug level and returns a null string.
#include <QColor>
#include <QString>
#include <QVector3D>
#include <QVector4D>
#include <qopengl.h>

class QOpenGLShaderProgram;

namespace Velm {

// Calls glGetError until it reports no error; returns GL_NO_ERROR (0).
int clearGLErrors();

// A linked (not bound) program owned by the caller, or null.
QOpenGLShaderProgram* createShaderProgram(const QString& vertexFile, const QString& fragmentFile);
QOpenGLShaderProgram* createShaderProgramFromSource(const QString& vertexSource, const QString& fragmentSource);

QVector4D colorToVector4D(const QColor& color);
QVector3D colorToVector3D(const QColor& color);

QString readTextFile(const QString& path);

// A new GL_TEXTURE_2D name with storage of one level (no data), both filters
// and both wrap modes set; left unbound. The caller owns the name.
GLuint createTexture2D(int width, int height, GLint internalFormat, GLenum format, GLenum type, GLint filter,
                       GLint wrapMode);

// Makes the shader resources of the GL layer available; the programs call it
// before reading them (resources of a static library need explicit loading).
void initGLResources();

} // namespace Velm
