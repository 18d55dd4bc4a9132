/*
 * Builds shader programs from one source text with different feature defines. GLSL wants #version
 * ahead of everything but comments and blank space, so one path inserts defines below an existing
 * version line and the other prepends both, the version last so that it ends up on top.
 */
#include "gl/ShaderVariants.h"

#include "gl/GLHelpers.h"

namespace Velm {

QString withShaderVersion(const QString& source, const QString& version)
{
    return QStringLiteral("#version %1\r\n").arg(version) + source;
}

QString withShaderDefines(const QString& source, const QStringList& names)
{
    QString head;
    for (const QString& name : names)
        head += QStringLiteral("#define %1\r\n").arg(name);
    return head + source;
}

// For "#version 120", a line break and "void main", the feature A lands between the two lines. A
// text that does not begin with #version gets the defines at its top.
QString insertShaderDefines(const QString& source, const QStringList& names)
{
    if (!source.startsWith(QLatin1String("#version")))
        return withShaderDefines(source, names);
    const int lineEnd = source.indexOf(QLatin1Char('\n'));
    // A lone version line needs a break first, or the define would join it.
    if (lineEnd < 0)
        return source + QLatin1Char('\n') + withShaderDefines(QString(), names);
    // Cutting after the line feed keeps a preceding carriage return with the version line.
    return source.left(lineEnd + 1) + withShaderDefines(source.mid(lineEnd + 1), names);
}

QOpenGLShaderProgram* createVersionedShaderVariant(const QString& vertexFile, const QString& fragmentFile,
                                                   const QStringList& features)
{
    return createShaderProgramFromSource(insertShaderDefines(readTextFile(vertexFile), features),
                                         insertShaderDefines(readTextFile(fragmentFile), features));
}

QOpenGLShaderProgram* createShaderVariant(const QString& vertexFile, const QString& fragmentFile,
                                          const QStringList& features)
{
    // A missing resource stays an empty text, so that it fails to compile
    // instead of yielding a program made of the header lines alone.
    auto variant = [&](const QString& file) {
        const QString text = readTextFile(file);
        return text.isEmpty() ? text : withShaderVersion(withShaderDefines(text, features), QStringLiteral("120"));
    };
    return createShaderProgramFromSource(variant(vertexFile), variant(fragmentFile));
}

} // namespace Velm
