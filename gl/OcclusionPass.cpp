/*
 * Tests each anchor's visibility by drawing it as a point inside its own occlusion query. The size
 * of the hidden list sets how many anchors are drawn, so the buffer must hold at least that many.
 */
#include "gl/OcclusionPass.h"

#include "gl/VGLQuery.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>

namespace Velm {

void runOcclusionPass(QOpenGLShaderProgram* program, QOpenGLBuffer* anchors, const QMatrix4x4& modelView,
                      const QMatrix4x4& projection, VGLQuery& query, QVector<bool>& hidden)
{
    // Cleared first, so that each early return leaves the anchors visible.
    hidden.fill(false);
    if (hidden.isEmpty() || !program || !anchors || !query.isAvailable() || !program->bind())
        return;
    program->setUniformValue("modelViewMatrix", modelView);
    program->setUniformValue("projectionMatrix", projection);
    anchors->bind();
    const int location = program->attributeLocation("position");
    if (location >= 0) {
        program->setAttributeBuffer(location, GL_FLOAT, 0, 3, 0);
        program->enableAttributeArray(location);
    }
    // The attribute setup has already recorded this buffer, so the draws below no longer need it
    // bound.
    anchors->release();

    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glPointSize(3.0f);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Without this an anchor's point could hide a later anchor behind it.
    glDepthMask(GL_FALSE);
    if (location >= 0) {
        for (int i = 0; i < hidden.size(); ++i) {
            query.begin();
            glDrawArrays(GL_POINTS, i, 1);
            query.end();
            hidden[i] = query.result() == 0;
        }
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Returns to the value read above, whereas colour writes are simply switched on.
    glDepthMask(depthMask);
    if (location >= 0)
        program->disableAttributeArray(location);
    program->release();
}

} // namespace Velm
