#pragma once
// Polygon edges of a data source as one-pixel lines of one colour, drawn over
// the surface by the mesh display. Contract of VGLMaterial; needs the edge
// vertex indices and the positions of the data source.
#include "gl/VGLHostGather.h"
#include "gl/VGLMaterial.h"

#include <QColor>

namespace Velm {

class VGLMaterialWireframe : public VGLMaterial
{
public:
    VGLMaterialWireframe();
    ~VGLMaterialWireframe() override;

    void setColor(const QColor& color) { m_color = color; }
    QColor color() const { return m_color; }
    bool isValid() const { return m_program != nullptr; }

    void draw(const VGLMaterialContext& context, VGLData* data) override;

private:
    QOpenGLShaderProgram* m_program = nullptr;
    QColor m_color = QColor(17, 26, 34, 255);
    VGLHostGather m_edgePositions;
};

} // namespace Velm
