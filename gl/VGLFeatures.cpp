/*
 * Asks an OpenGL context which optional capabilities it has and keeps the answer for as long as
 * the context lives. Drawing code can call current(), which runs detect() the first time it meets
 * a context and answers from its table after that.
 */
#include "gl/VGLFeatures.h"

#include "gl/GLHelpers.h"

#include <QHash>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#ifndef GL_MAX_DRAW_BUFFERS
#define GL_MAX_DRAW_BUFFERS 0x8824
#endif
#ifndef GL_MAX_COLOR_ATTACHMENTS
#define GL_MAX_COLOR_ATTACHMENTS 0x8CDF
#endif
#ifndef GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS
#define GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS 0x8B4C
#endif

namespace Velm {

VGLFeatures VGLFeatures::detect(QOpenGLContext* context)
{
    VGLFeatures features;
    if (!context)
        return features;
    QOpenGLFunctions* f = context->functions();
    const QPair<int, int> version = context->format().version();
    // Pairs compare major first, so 2.1 stays below (3, 0) and 3.3 passes. An OpenGL ES context
    // never counts as gl30 and has to name the extension to get float textures.
    const bool gl30 = !context->isOpenGLES() && version >= qMakePair(3, 0);
    features.framebufferObjects = f->hasOpenGLFeature(QOpenGLFunctions::Framebuffers);
    features.floatTextures = gl30 || context->hasExtension("GL_ARB_texture_float");
    features.depthTextures =
        features.framebufferObjects && (version >= qMakePair(1, 4) || context->hasExtension("GL_ARB_depth_texture"));
    // The queries write nothing when the enum is unknown; the defaults stay.
    GLint value = 1;
    f->glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
    features.maxDrawBuffers = value;
    // Zero stands if the query is skipped for want of framebuffer objects.
    value = 0;
    if (features.framebufferObjects)
        f->glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &value);
    features.maxColorAttachments = value;
    value = 0;
    f->glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &value);
    features.maxVertexTextureUnits = value;
    // An unknown enum raises a GL error, which a later check would take for its own.
    clearGLErrors();
    return features;
}

VGLFeatures VGLFeatures::current()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return VGLFeatures();
    // Contexts of one process come from one driver; still, key by context so a
    // test that runs under another context sees its own answers.
    static QHash<QOpenGLContext*, VGLFeatures> cache;
    auto it = cache.find(context);
    if (it == cache.end()) {
        it = cache.insert(context, detect(context));
        // A later context may get the same address, so the entry must go with its context.
        QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, context, [context]() { cache.remove(context); });
    }
    return *it;
}

} // namespace Velm
