#pragma once
// Base of the mesh displays that take new vertex positions and normals, an
// opacity and an enabled look, with a model matrix (identity by default).
// Nothing in the application's flows constructs a subclass. GUI thread.
#include "gl/VGLObject.h"

#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

namespace Velm {

class VGLGeomAbstract : public VGLObject
{
public:
    ~VGLGeomAbstract() override;

    void draw(const VGLRenderContext& context) override = 0;
    virtual void setVertices(const QVector<QVector3D>& positions, const QVector<QVector3D>& normals) = 0;
    virtual void setOpacity(float opacity) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setModelMatrix(const QMatrix4x4& matrix) { m_modelMatrix = matrix; }
    const QMatrix4x4& modelMatrix() const { return m_modelMatrix; }

protected:
    QMatrix4x4 m_modelMatrix;
};

} // namespace Velm
