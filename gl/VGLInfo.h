#pragma once
// What the current OpenGL context says about itself, for logs and bug
// reports: version, vendor and renderer strings and the version numbers
// (-1 when the context does not report them). GUI thread, a context current;
// without one every field stays empty or -1. Nothing in the application
// logs it yet.
#include <QString>

namespace Velm {

struct VGLInfo
{
    QString version;
    QString vendor;
    QString renderer;
    int majorVersion = -1;
    int minorVersion = -1;
};

VGLInfo queryGLInfo();
// "OpenGL supported extensions:" and one line per extension, at debug level.
void logGLExtensions();

} // namespace Velm
