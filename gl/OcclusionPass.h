#pragma once
// The occlusion pass shared by markers and labels: each anchor is drawn as a
// 3-pixel point, with colour and depth writes off, against the depth of what
// the frame holds, and an anchor none of whose samples pass counts as hidden.
//
// Threads: GUI thread, inside a draw. Failure: without a program, without an
// anchor buffer or without occlusion queries in the current context every
// anchor counts as visible.
#include <QVector>

class QMatrix4x4;
class QOpenGLBuffer;
class QOpenGLShaderProgram;

namespace Velm {

class VGLQuery;

// Sets hidden[i] for every anchor i of the buffer (tightly packed QVector3D,
// attribute "position" of the program).
void runOcclusionPass(QOpenGLShaderProgram* program, QOpenGLBuffer* anchors, const QMatrix4x4& modelView,
                      const QMatrix4x4& projection, VGLQuery& query, QVector<bool>& hidden);

} // namespace Velm
