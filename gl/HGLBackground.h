#pragma once
// The vertical gradient behind every module viewport's scene: the colour at a
// centre line (a fraction of the height from the top), darker above it and
// lighter below by `rate` / 255 per pixel, scaled by `range`. Drawn just in
// front of the far plane, so everything later in the layer lies in front.
// One instance, made by the application shell, is shared by all viewports.
//
// Ownership: owns its quad buffer and program; borrows the shared context,
// which it makes current to create and delete them. Threads: GUI thread.
// Failure: without a program (build failure, logged by the builder) or
// without a context the background draws nothing.
#include "gl/VGLObject.h"

#include <QColor>

class QOpenGLBuffer;
class QOpenGLShaderProgram;

namespace Velm {

class VGLSharedContext;

class HGLBackground : public VGLObject
{
public:
    explicit HGLBackground(VGLSharedContext* context);
    ~HGLBackground() override;

    void draw(const VGLRenderContext& context) override;

    void setColor(const QColor& color) { m_color = color; }
    QColor color() const { return m_color; }
    void setRange(float range) { m_range = range; }
    float range() const { return m_range; }
    void setCenter(float center) { m_center = center; }
    float center() const { return m_center; }
    void setRate(float rate) { m_rate = rate; }
    float rate() const { return m_rate; }

private:
    Q_DISABLE_COPY(HGLBackground)
    VGLSharedContext* m_context = nullptr;
    QOpenGLBuffer* m_quadBuffer = nullptr;
    QOpenGLShaderProgram* m_program = nullptr;
    QColor m_color = QColor(48, 48, 48, 255);
    float m_range = 0.5f;
    float m_center = 0.75f;
    float m_rate = 0.25f;
};

} // namespace Velm
