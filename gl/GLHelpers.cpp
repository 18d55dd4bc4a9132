/*
 * Wraps the recurring OpenGL chores: error draining, program building, texture allocation, colour
 * conversion and text loading. Both public program builders go through one routine that compiles
 * the vertex stage, then the fragment stage, then links, stopping at the first failure. Program
 * building and text reading load the shader resources first, so callers need not do it.
 */
#include "gl/GLHelpers.h"

#include <QDebug>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QTextStream>
#include <qopengl.h>

#include <memory>

// Kept at global scope because Q_INIT_RESOURCE declares an external function and does not work
// inside a namespace.
static void loadShaderResources()
{
    Q_INIT_RESOURCE(shaders);
}

namespace Velm {

int clearGLErrors()
{
    // glGetError is undefined without a current context.
    if (!QOpenGLContext::currentContext())
        return GL_NO_ERROR;
    // A lost context keeps reporting errors; bound the loop.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return GL_NO_ERROR;
}

void initGLResources()
{
    // A function-local static is initialised once, so the load runs on the first call only; the
    // comma expression just supplies a value to store.
    static const bool loaded = (loadShaderResources(), true);
    Q_UNUSED(loaded);
}

namespace {

enum class Source
{
    File,
    Text
};

QOpenGLShaderProgram* buildProgram(const QString& vertex, const QString& fragment, Source kind)
{
    initGLResources();
    // The unique_ptr frees the program on each early return; release() at the end passes ownership
    // to the caller.
    auto program = std::make_unique<QOpenGLShaderProgram>();
    const bool fromFile = kind == Source::File;
    auto add = [&](QOpenGLShader::ShaderType type, const QString& what) {
        return fromFile ? program->addShaderFromSourceFile(type, what) : program->addShaderFromSourceCode(type, what);
    };
    // File messages name the file before the log, source messages the log before the text.
    auto stageMessage = [&](const char* stage, const QString& what) {
        const QString head = QStringLiteral("Failed to compile the %1 shader!\n").arg(QLatin1String(stage));
        return fromFile ? head + what + QLatin1Char('\n') + program->log()
                        : head + program->log() + QLatin1Char('\n') + what;
    };
    if (!add(QOpenGLShader::Vertex, vertex)) {
        qCritical().noquote() << stageMessage("vertex", vertex);
        return nullptr;
    }
    if (!add(QOpenGLShader::Fragment, fragment)) {
        qCritical().noquote() << stageMessage("fragment", fragment);
        return nullptr;
    }
    if (!program->link()) {
        // arg() with several strings replaces all placeholders in one pass, so a "%1" occurring
        // inside shader text or the log is not substituted by a later argument.
        if (fromFile)
            qCritical().noquote()
                << QStringLiteral("Failed to link the shader program!\nVertex shader: %1\nFragment shader: %2\n%3")
                       .arg(vertex, fragment, program->log());
        else
            qCritical().noquote()
                << QStringLiteral("Failed to link the shader program!\n%1\nVertex shader:\n%2\nFragment shader:\n%3")
                       .arg(program->log(), vertex, fragment);
        return nullptr;
    }
    return program.release();
}

} // namespace

QOpenGLShaderProgram* createShaderProgram(const QString& vertexFile, const QString& fragmentFile)
{
    return buildProgram(vertexFile, fragmentFile, Source::File);
}

QOpenGLShaderProgram* createShaderProgramFromSource(const QString& vertexSource, const QString& fragmentSource)
{
    return buildProgram(vertexSource, fragmentSource, Source::Text);
}

QVector4D colorToVector4D(const QColor& color)
{
    return QVector4D(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
}

QVector3D colorToVector3D(const QColor& color)
{
    return QVector3D(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

GLuint createTexture2D(int width, int height, GLint internalFormat, GLenum format, GLenum type, GLint filter,
                       GLint wrapMode)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Negative sizes become 0, since glTexImage2D rejects them with an error. The null data
    // pointer allocates storage with undefined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, qMax(0, width), qMax(0, height), 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Only level 0 exists, so filter must be GL_NEAREST or GL_LINEAR; a mipmap filter is invalid
    // for magnification and would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);
    // This leaves the active unit with no 2D texture bound, whatever was bound before the call.
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

QString readTextFile(const QString& path)
{
    // Needed before opening, as the path may name a compiled-in resource.
    initGLResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to read file:" << path;
        return QString();
    }
    QTextStream stream(&file);
    const QString text = stream.readAll();
    file.close();
    return text;
}

} // namespace Velm
