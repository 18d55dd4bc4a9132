/*
 * Reads the strings, version numbers and extension list of whichever OpenGL context is current,
 * and does nothing further without one.
 */
#include "gl/VGLInfo.h"

#include "gl/GLHelpers.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtDebug>

#include <algorithm>

#ifndef GL_MAJOR_VERSION
#define GL_MAJOR_VERSION 0x821B
#endif
#ifndef GL_MINOR_VERSION
#define GL_MINOR_VERSION 0x821C
#endif

namespace Velm {

namespace {

QString glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    // glGetString returns null on an error, which becomes a null QString here.
    return text ? QString::fromLatin1(reinterpret_cast<const char*>(text)) : QString();
}

} // namespace

VGLInfo queryGLInfo()
{
    VGLInfo info;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return info;
    info.version = glString(GL_VERSION);
    info.vendor = glString(GL_VENDOR);
    info.renderer = glString(GL_RENDERER);
    // Contexts before 3.0 do not know the enums: the values stay -1.
    GLint value = -1;
    glGetIntegerv(GL_MAJOR_VERSION, &value);
    info.majorVersion = value;
    // A failed query leaves value untouched, so without this reset the major version would be
    // reported as the minor one.
    value = -1;
    glGetIntegerv(GL_MINOR_VERSION, &value);
    info.minorVersion = value;
    // Unknown enums raise GL errors, which would otherwise surface at some later, unrelated check.
    clearGLErrors();
    return info;
}

void logGLExtensions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QList<QByteArray> extensions = context->extensions().values();
    // The extensions come from a QSet, which has no fixed order; sorting keeps logs comparable.
    std::sort(extensions.begin(), extensions.end());
    qDebug("OpenGL supported extensions:");
    for (const QByteArray& extension : qAsConst(extensions))
        qDebug("%s", extension.constData());
}

} // namespace Velm
