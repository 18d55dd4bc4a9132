/*
 * Ties one shadow object to a viewport's scene layer and routes meshes to it. Adding or removing a
 * mesh only forwards to that object, so without one both calls do nothing.
 */
#include "gl/HGLViewport.h"

#include "gl/VGLObjectShadow.h"
#include "gl/VGLSharedContext.h"

namespace Velm {

HGLViewport::HGLViewport(VCamera* camera, VGLObject* background, VGLObjectShadow* shadow, VGLSharedContext* context,
                         QWidget* parent)
    : VViewport(camera, parent), m_context(context), m_background(background), m_shadow(shadow)
{
    if (m_context)
        m_context->makeCurrent();
    if (m_background)
        addObject(m_background, 0);
    // Follows the background into layer 0, so the meshes are drawn over it.
    if (m_shadow)
        addObject(m_shadow, 0);
}

HGLViewport::~HGLViewport()
{
    if (m_context)
        m_context->makeCurrent();
    // Leaves the layer before it is deleted, because the base class is destroyed later and would
    // otherwise still hold the pointer.
    removeObject(m_shadow, 0);
    delete m_shadow;
}

void HGLViewport::initializeGL()
{
    VViewport::initializeGL();
    if (m_shadow)
        m_shadow->setOffscreenSupported(offscreenPassesSupported());
}

void HGLViewport::addGeom(HGLGeom* geom)
{
    if (m_shadow)
        m_shadow->addGeom(geom);
}

void HGLViewport::removeGeom(HGLGeom* geom)
{
    if (m_shadow)
        m_shadow->removeGeom(geom);
}

void HGLViewport::addItem(void* item)
{
    m_items.append(item);
}

void HGLViewport::removeItem(void* item)
{
    const int index = m_items.indexOf(item);
    if (index >= 0)
        m_items.remove(index);
}

} // namespace Velm
