#pragma once
// The OpenGL widget of every page: two ordered layers of drawable objects seen
// through a camera. Layer 0 is the scene (background, meshes, 2D images);
// layer 1 holds overlays (markers, labels, dots, lines) and is drawn over the
// whole scene whatever its depth. A render strategy chosen when the context
// is initialised decides how the layers reach the screen: directly with a
// depth clear between them (Basic), or each into a texture composited over
// the background colour (UseFramebuffer, the one requested), or drawn in the
// widget's own framebuffer and copied out by blitting.
//
// Ownership: the camera and the layer objects are borrowed (the page removes
// an object before deleting it); the viewport owns its framebuffer pool and
// layer targets, which live in the widget's context and are freed in it when
// that context goes away (re-initialisation, destruction).
// Threads: GUI thread; GL calls only in initializeGL, resizeGL, paintGL and
// the clean-up, with the widget's context current.
// Failure: missing framebuffer objects select the Basic strategy; missing
// float targets or draw buffers turn the offscreen passes off
// (offscreenPassesSupported()); a render plane whose program failed to build
// falls back to drawing the layers directly.
#include "gl/VGLFeatures.h"

#include <QColor>
#include <QOpenGLWidget>
#include <QVector>

class QOpenGLFunctions;

namespace Velm {

class VCamera;
class VGLFramebufferPool;
class VGLLayerBlitTargets;
class VGLLayerFramebuffers;
class VGLObject;
class VGLRenderContext;

class VViewport : public QOpenGLWidget
{
    Q_OBJECT
public:
    enum RenderStrategy
    {
        RenderStrategy_Basic = 0,
        RenderStrategy_UseFramebuffer = 1,
        RenderStrategy_UseFramebufferAndBlitting = 2
    };

    explicit VViewport(VCamera* camera, QWidget* parent = nullptr);
    ~VViewport() override;

    // Layer 0 scene, 1 overlay; other layer numbers are ignored.
    void addObject(VGLObject* object, int layer);
    // The first occurrence; an object not in the layer changes nothing.
    void removeObject(VGLObject* object, int layer);
    void prependObject(VGLObject* object, int layer);
    void insertObject(VGLObject* object, int position, int layer);
    QVector<VGLObject*> objects(int layer) const;

    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    VCamera* camera() const { return m_camera; }
    void setCamera(VCamera* camera) { m_camera = camera; }
    // Before initialisation: the requested strategy; afterwards the selected one.
    int renderStrategy() const { return m_renderStrategy; }
    // Requests a strategy; an initialised viewport selects again at once.
    void setRenderStrategy(int strategy);

    bool hasFramebufferObjects() const { return m_hasFramebufferObjects; }
    bool hasBlitFunctions() const { return m_hasBlitFunctions; }
    // What the context offers, read once per initialisation.
    const VGLFeatures& features() const { return m_features; }
    // Framebuffer objects with two float colour attachments, two draw buffers
    // and a depth texture: what the shadow pass needs.
    bool offscreenPassesSupported() const;
    VGLFramebufferPool* framebufferPool() const { return m_framebufferPool; }
    VGLLayerFramebuffers* layerFramebuffers() const { return m_layerFramebuffers; }
    VGLLayerBlitTargets* layerBlitTargets() const { return m_layerBlitTargets; }

public slots:
    void updateOverlayPlane();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

    // Size of the GL targets in device pixels.
    QSize framebufferSize() const;

private:
    void selectRenderStrategy(int requested);
    void releaseGL();
    void drawLayer(int layer, const VGLRenderContext& context);
    VGLRenderContext frameContext() const;
    void paintBasic(const VGLRenderContext& context);
    void paintWithFramebuffer(const VGLRenderContext& context);
    void paintWithBlitting(const VGLRenderContext& context);
    // Background colour, then each layer texture blended by its alpha.
    void composite(VGLLayerFramebuffers* targets);

    VCamera* m_camera = nullptr;
    QVector<QVector<VGLObject*>> m_layers;
    QColor m_backgroundColor = QColor(95, 95, 95, 255);
    int m_renderStrategy = RenderStrategy_UseFramebuffer;
    bool m_hasFramebufferObjects = false;
    bool m_hasBlitFunctions = false;
    VGLFeatures m_features;
    QOpenGLFunctions* m_functions = nullptr;
    VGLFramebufferPool* m_framebufferPool = nullptr;
    VGLLayerFramebuffers* m_layerFramebuffers = nullptr;
    VGLLayerBlitTargets* m_layerBlitTargets = nullptr;
};

} // namespace Velm
