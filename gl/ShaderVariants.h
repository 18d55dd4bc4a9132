#pragma once
// Text assembly of shader variants: a version line and one #define per enabled
// feature put in front of a resource text. Pure string functions, any thread.
#include <QString>
#include <QStringList>

class QOpenGLShaderProgram;

namespace Velm {

// "#version <version>\r\n" followed by the source.
QString withShaderVersion(const QString& source, const QString& version);

// One "#define <name>\r\n" per name, in list order, followed by the source.
QString withShaderDefines(const QString& source, const QStringList& names);

// The defines go after the text's own "#version" line when it has one, else
// in front.
QString insertShaderDefines(const QString& source, const QStringList& names);

// Reads both resources and builds the program of the variant with these
// features under "#version 120"; null when a text is missing or fails to build.
QOpenGLShaderProgram* createShaderVariant(const QString& vertexFile, const QString& fragmentFile,
                                          const QStringList& features);
// The same for resources that carry their own version line.
QOpenGLShaderProgram* createVersionedShaderVariant(const QString& vertexFile, const QString& fragmentFile,
                                                   const QStringList& features);

} // namespace Velm
