#pragma once
// Line segments of one colour (or, on request, one colour per end point)
// with a chosen width, depth-tested with the rest of their viewport layer:
// the repair page's non-manifold edges. End points 2k and 2k + 1 form segment
// k; an odd last end point is ignored.
//
// Ownership: owns its program and buffers. Threads: GUI thread; construction,
// changes, draw and destruction need a context of the shared family current.
// Failure: a program that failed to build (logged) draws nothing; lists of
// another length than the buffers hold are refused (false).
#include "gl/VGLObject.h"

#include <QColor>
#include <QMatrix4x4>
#include <QVector3D>
#include <QVector4D>
#include <QVector>

class QOpenGLShaderProgram;

namespace Velm {

class VGLBufferVector3D;
class VGLBufferVector4D;

class VGLLines : public VGLObject
{
public:
    explicit VGLLines(const QVector<QVector3D>& endpoints);
    // Segment k from starts[k] to ends[k] (ends beyond starts are ignored).
    VGLLines(const QVector<QVector3D>& starts, const QVector<QVector3D>& ends);
    ~VGLLines() override;

    void setModelMatrix(const QMatrix4x4& matrix) { m_modelMatrix = matrix; }
    void setColor(const QColor& color) { m_color = color; }
    void setLineWidth(float width) { m_lineWidth = width; }
    int endpointCount() const;

    bool setEndpoints(const QVector<QVector3D>& endpoints);
    // One colour per end point, (red, green, blue, alpha) in [0, 1].
    bool setVertexColors(const QVector<QVector4D>& colors);
    bool setVertexColors(const QVector<QColor>& colors);
    void clearVertexColors();
    bool hasVertexColors() const { return m_vertexColors != nullptr; }

    void draw(const VGLRenderContext& context) override;

private:
    VGLLines(const VGLLines&) = delete;
    VGLLines& operator=(const VGLLines&) = delete;

    void buildProgram(bool useVertexColors);

    QColor m_color = Qt::white;
    QMatrix4x4 m_modelMatrix;
    float m_lineWidth = 1.0f;
    QOpenGLShaderProgram* m_program = nullptr;
    VGLBufferVector3D* m_endpoints = nullptr;
    VGLBufferVector4D* m_vertexColors = nullptr;
};

} // namespace Velm
