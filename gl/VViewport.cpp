/*
 * Keeps two ordered lists of borrowed drawables and paints them through one of three paths.
 * initializeGL creates the pool and selects a strategy, resizeGL keeps the targets at framebuffer
 * size, and paintGL builds one render context from the camera and passes it to the chosen path. A
 * non-null framebuffer pool marks the viewport as initialised: setRenderStrategy and paintGL test
 * it, and releaseGL resets it. At most one of the two layer targets exists at a time, and neither
 * does under Basic.
 */
#include "gl/VViewport.h"

#include "gl/VCamera.h"
#include "gl/VGLFramebuffer.h"
#include "gl/VGLFramebufferPool.h"
#include "gl/VGLLayerBlitTargets.h"
#include "gl/VGLLayerFramebuffers.h"
#include "gl/VGLObject.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLRenderPlane.h"
#include "gl/VGLRenderbuffer.h"
#include "gl/VGLTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_0>
#include <QtDebug>

#include <cmath>

namespace Velm {

namespace {

// Guards the indexing of m_layers, which the constructor creates with exactly two entries.
bool validLayer(int layer)
{
    return layer == 0 || layer == 1;
}

void setClearColor(const QColor& c)
{
    glClearColor(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()));
}

} // namespace

VViewport::VViewport(VCamera* camera, QWidget* parent) : QOpenGLWidget(parent), m_camera(camera), m_layers(2)
{
    setProperty("isKeyListener", true);
}

VViewport::~VViewport()
{
    // The base class destroys the context after this part of the object is
    // gone: its aboutToBeDestroyed must not reach releaseGL then.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    releaseGL();
}

// Duplicates are not filtered: an object added twice is drawn twice, and removeObject takes out
// one entry per call.
void VViewport::addObject(VGLObject* object, int layer)
{
    if (validLayer(layer))
        m_layers[layer].append(object);
}

void VViewport::removeObject(VGLObject* object, int layer)
{
    if (!validLayer(layer))
        return;
    const int index = m_layers[layer].indexOf(object);
    if (index >= 0)
        m_layers[layer].remove(index);
}

void VViewport::prependObject(VGLObject* object, int layer)
{
    if (validLayer(layer))
        m_layers[layer].prepend(object);
}

void VViewport::insertObject(VGLObject* object, int position, int layer)
{
    if (!validLayer(layer))
        return;
    // Out-of-range positions are clamped: in a layer of 3 objects, position 9 appends at 3 and -1
    // inserts at 0.
    m_layers[layer].insert(qBound(0, position, m_layers[layer].size()), object);
}

QVector<VGLObject*> VViewport::objects(int layer) const
{
    return validLayer(layer) ? m_layers[layer] : QVector<VGLObject*>();
}

void VViewport::setRenderStrategy(int strategy)
{
    // Without a pool there is no GL state to rebuild, so the request is just stored and
    // initializeGL applies it later.
    if (!context() || !m_framebufferPool) {
        m_renderStrategy = strategy;
        return;
    }
    makeCurrent();
    selectRenderStrategy(strategy);
    doneCurrent();
}

bool VViewport::offscreenPassesSupported() const
{
    // Depends on m_features, which initializeGL fills, so the answer is meaningful after
    // initialisation.
    return m_features.framebufferObjects && m_features.floatTextures && m_features.depthTextures
           && m_features.maxDrawBuffers >= 2 && m_features.maxColorAttachments >= 2;
}

void VViewport::updateOverlayPlane()
{
    update();
}

QSize VViewport::framebufferSize() const
{
    // Widget sizes are in logical pixels: a width of 101 at ratio 1.5 gives 151.5, rounded to 152.
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

void VViewport::initializeGL()
{
    // A second initialisation comes with a new context; the old one has
    // already taken our targets along (releaseGL on aboutToBeDestroyed).
    releaseGL();
    // The unique connection keeps a repeated initialisation on the same context from connecting
    // releaseGL twice.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VViewport::releaseGL, Qt::UniqueConnection);
    m_functions = context()->functions();
    m_framebufferPool = new VGLFramebufferPool(m_functions);
    m_hasBlitFunctions = !context()->isOpenGLES() && context()->versionFunctions<QOpenGLFunctions_3_0>() != nullptr;
    m_hasFramebufferObjects = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
    m_features = VGLFeatures::detect(context());
    // Has to come after the lines above, since it reads both capability flags and passes
    // m_functions to the new targets.
    selectRenderStrategy(m_renderStrategy);
}

void VViewport::releaseGL()
{
    // With nothing to free it returns before touching the context, which covers the first
    // initialisation and a destructor that follows an earlier release.
    if (!m_framebufferPool && !m_layerFramebuffers && !m_layerBlitTargets)
        return;
    // Called with our context current (initialisation) or not (destructor,
    // the context going away): make it current only in the second case.
    const bool makeOwnCurrent = context() && context()->isValid() && QOpenGLContext::currentContext() != context();
    if (makeOwnCurrent)
        makeCurrent();
    delete m_layerFramebuffers;
    delete m_layerBlitTargets;
    delete m_framebufferPool;
    // Null pointers make a second call harmless and stop paintGL from using freed targets.
    m_layerFramebuffers = nullptr;
    m_layerBlitTargets = nullptr;
    m_framebufferPool = nullptr;
    if (makeOwnCurrent)
        doneCurrent();
}

// Needs the context current, as it deletes and creates GL targets. The result overwrites
// m_renderStrategy: a request for 2 without blit functions falls through to the next test, is
// stored as 1, and a later initialisation then asks for 1.
void VViewport::selectRenderStrategy(int requested)
{
    delete m_layerBlitTargets;
    delete m_layerFramebuffers;
    m_layerBlitTargets = nullptr;
    m_layerFramebuffers = nullptr;
    if (m_hasFramebufferObjects) {
        if (m_hasBlitFunctions && requested == RenderStrategy_UseFramebufferAndBlitting) {
            qInfo("Render strategy: RenderStrategy_UseFramebufferAndBlitting");
            m_layerBlitTargets = new VGLLayerBlitTargets(framebufferSize(), context());
            m_renderStrategy = RenderStrategy_UseFramebufferAndBlitting;
            return;
        }
        if (requested > 0) {
            qInfo("Render strategy: RenderStrategy_UseFramebuffer");
            m_layerFramebuffers = new VGLLayerFramebuffers(framebufferSize(), m_functions);
            m_renderStrategy = RenderStrategy_UseFramebuffer;
            return;
        }
    }
    qInfo("Render strategy: RenderStrategy_Basic");
    m_renderStrategy = RenderStrategy_Basic;
}

void VViewport::resizeGL(int, int)
{
    // The arguments are ignored because the targets are sized in device pixels.
    const QSize size = framebufferSize();
    if (m_layerFramebuffers)
        m_layerFramebuffers->resize(size);
    if (m_layerBlitTargets)
        m_layerBlitTargets->resize(size);
}

VGLRenderContext VViewport::frameContext() const
{
    QMatrix4x4 view, projection;
    // Without a camera both matrices stay identity. The projection takes the logical widget size,
    // while the render context receives device pixels.
    if (m_camera) {
        view = m_camera->viewMatrix();
        projection = m_camera->projectionMatrix(width(), height());
    }
    return VGLRenderContext(view, projection, framebufferSize(), m_functions, m_backgroundColor, m_framebufferPool);
}

void VViewport::drawLayer(int layer, const VGLRenderContext& context)
{
    // An object may change the list while drawing: read its length each step.
    for (int i = 0; i < m_layers[layer].size(); ++i) {
        VGLObject* object = m_layers[layer][i];
        if (object && object->isVisible())
            object->draw(context);
    }
}

void VViewport::paintGL()
{
    // After releaseGL there are no targets to paint with until the next initialisation.
    if (!m_framebufferPool)
        return;
    const VGLRenderContext context = frameContext();
    const QSize size = framebufferSize();
    glViewport(0, 0, size.width(), size.height());
    // A plane without its program cannot composite: draw directly then.
    if (m_renderStrategy == RenderStrategy_UseFramebuffer && m_layerFramebuffers
        && m_layerFramebuffers->plane()->isValid())
        paintWithFramebuffer(context);
    else if (m_renderStrategy == RenderStrategy_UseFramebufferAndBlitting && m_layerBlitTargets
             && m_layerBlitTargets->plane()->isValid())
        paintWithBlitting(context);
    else
        paintBasic(context);
    // Translucent objects leave alpha below 1 where they blend; the widget is
    // opaque, and a compositor or a grab of the window would show through it.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // The mask confines this clear to alpha, so the painted colours survive. It must be lifted
    // afterwards, because the next frame's clears obey it too.
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void VViewport::paintBasic(const VGLRenderContext& context)
{
    setClearColor(m_backgroundColor);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    drawLayer(0, context);
    // Dropping the scene's depth but not its colour lets overlays cover it while still testing
    // depth among themselves.
    glClear(GL_DEPTH_BUFFER_BIT);
    drawLayer(1, context);
}

void VViewport::paintWithFramebuffer(const VGLRenderContext& context)
{
    const QSize size = framebufferSize();
    VGLFramebuffer* framebuffer = m_layerFramebuffers->framebuffer();
    framebuffer->bind();
    for (int layer = 0; layer < 2; ++layer) {
        // Both layers share one depth buffer and differ in their colour texture, so the attachment
        // changes and depth is cleared on each pass.
        framebuffer->attachColorTextureAndDepthRenderbuffer(*m_layerFramebuffers->layerTexture(layer),
                                                            *m_layerFramebuffers->depthBuffer());
        glViewport(0, 0, size.width(), size.height());
        glEnable(GL_DEPTH_TEST);
        // Alpha 0 keeps pixels that no object touches transparent, so compositing shows what lies
        // beneath.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawLayer(layer, context);
    }
    framebuffer->release();
    composite(m_layerFramebuffers);
}

void VViewport::paintWithBlitting(const VGLRenderContext& context)
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    // The widget's own framebuffer serves as drawing surface here. Layer 0 is copied out with the
    // background already in it, and layer 1 starts from transparent so the scene shows through;
    // composite() then clears this surface and rebuilds the picture.
    setClearColor(m_backgroundColor);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLayer(0, context);
    m_layerBlitTargets->blitInto(0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLayer(1, context);
    m_layerBlitTargets->blitInto(1);
    composite(m_layerBlitTargets);
}

void VViewport::composite(VGLLayerFramebuffers* targets)
{
    // The planes must not be rejected by depth values left over from drawing the layers.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    setClearColor(m_backgroundColor);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    // A layer value of 200 with alpha 0.25 over a background of 95 gives 0.25 * 200 + 0.75 * 95,
    // about 121.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A texture's bind() acts on the active unit, which object drawing may have changed.
    m_functions->glActiveTexture(GL_TEXTURE0);
    // Order matters: the overlay is blended over the finished scene.
    for (int layer = 0; layer < 2; ++layer) {
        targets->layerTexture(layer)->bind();
        targets->plane()->draw(0);
        targets->layerTexture(layer)->release();
    }
    glDisable(GL_BLEND);
}

} // namespace Velm
