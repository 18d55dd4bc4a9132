/*
 * Builds viewports that share one background while each gets a new shadow object, which the
 * viewport then owns and deletes. Without a context, create() makes nothing current and passes the
 * null on; only sharedContext() falls back to the process-wide one.
 */
#include "gl/HGLViewportFactory.h"

#include "gl/HGLViewport.h"
#include "gl/VGLObjectShadow.h"
#include "gl/VGLSharedContext.h"

namespace Velm {

HGLViewportFactory::HGLViewportFactory(VGLObject* background, bool shadowEnabled, VGLSharedContext* context)
    : m_background(background), m_shadowEnabled(shadowEnabled), m_context(context)
{}

HGLViewport* HGLViewportFactory::create(VCamera* camera) const
{
    // The shadow object's buffers and programs belong to the shared family.
    if (m_context)
        m_context->makeCurrent();
    auto* shadow = new VGLObjectShadow();
    shadow->setEnabled(m_shadowEnabled);
    return new HGLViewport(camera, m_background, shadow, m_context);
}

VGLSharedContext* HGLViewportFactory::sharedContext() const
{
    return m_context ? m_context : VGLSharedContext::instance();
}

} // namespace Velm
