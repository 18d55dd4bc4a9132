#pragma once
// Draws the meshes of one module viewport and, when enabled, darkens each mesh
// where other parts of the meshes lie in front of it a little above on screen:
// a screen-space contact shadow from the meshes' view-space positions,
// composed with their colours and depths into the framebuffer bound when
// draw() is called. Meshes that are not lit write no position and so neither
// cast nor receive the shadow.
//
// Ownership: owns its offscreen targets (made on the first shadowed frame,
// remade when the viewport size changes, deleted when the shadow is switched
// off), its buffers and programs; borrows the meshes. Threads: GUI thread,
// constructed with a context of the shared family current, drawn inside the
// viewport's paint. Failure: on a context without the offscreen passes
// (see setOffscreenSupported), with a program that failed to build or
// targets that could not be allocated, the meshes are drawn directly,
// without the shadow.
#include "gl/VGLObject.h"

#include <QSize>
#include <QVector>

class QOpenGLBuffer;
class QOpenGLExtraFunctions;
class QOpenGLFunctions;
class QOpenGLShaderProgram;

namespace Velm {

class HGLGeom;
class VGLTexture;
class VGLTextureDepthComp;
class VGLTextureRGBA32;

class VGLObjectShadow : public VGLObject
{
public:
    // The offscreen targets of one viewport size.
    struct Targets
    {
        explicit Targets(QSize size);
        ~Targets();
        bool isValid() const { return valid; }
        QSize size;
        VGLTexture* color = nullptr;
        VGLTexture* shadow = nullptr;
        VGLTextureRGBA32* positions = nullptr;
        VGLTextureDepthComp* depth = nullptr;
        bool valid = false;
    };

    VGLObjectShadow();
    ~VGLObjectShadow() override;

    void draw(const VGLRenderContext& context) override;

    void addGeom(HGLGeom* geom);
    // The first occurrence; a mesh not in the list changes nothing.
    void removeGeom(HGLGeom* geom);
    void clearGeoms();
    const QVector<HGLGeom*>& geoms() const { return m_meshes; }

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    void setShadowIntensity(float intensity) { m_shadowIntensity = intensity; }
    float shadowIntensity() const { return m_shadowIntensity; }
    // Whether the context offers what the offscreen passes need; taken from
    // the current context at construction, set again by the viewport when
    // its context is initialised.
    void setOffscreenSupported(bool supported) { m_offscreenSupported = supported; }
    bool offscreenSupported() const { return m_offscreenSupported; }

    const Targets* targets() const { return m_targets; }

private:
    Q_DISABLE_COPY(VGLObjectShadow)
    void drawMeshes(const VGLRenderContext& context);
    void shadowPass(const VGLRenderContext& context);
    void composePass();
    void drawQuad(QOpenGLShaderProgram* program);

    QVector<HGLGeom*> m_meshes;
    Targets* m_targets = nullptr;
    QOpenGLBuffer* m_quadBuffer = nullptr;
    QOpenGLBuffer* m_texCoordBuffer = nullptr;
    QOpenGLShaderProgram* m_shadowProgram = nullptr;
    QOpenGLShaderProgram* m_composeProgram = nullptr;
    // Function tables of the context of the frame being drawn.
    QOpenGLFunctions* m_functions = nullptr;
    QOpenGLExtraFunctions* m_extraFunctions = nullptr;
    float m_shadowIntensity = 0.25f;
    bool m_enabled = true;
    bool m_offscreenSupported = false;
};

} // namespace Velm
