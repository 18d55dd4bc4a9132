#pragma once
// The 3D viewport of the wizard pages: a VViewport whose scene layer starts
// with the shared background and this viewport's own shadow object, which
// draws the meshes added with addGeom (in the order added). Overlays go into
// layer 1 with addObject(object, 1); further scene objects after the shadow
// with addObject(object, 0). Pages get these from HGLViewportFactory.
//
// Ownership: owns its shadow object (deleted with the viewport, the shared
// context current); borrows the camera, the background and the meshes.
// Threads: GUI thread. Failure: see VViewport and VGLObjectShadow; on a
// context without the offscreen passes the meshes are drawn unshadowed.
#include "gl/VViewport.h"

namespace Velm {

class HGLGeom;
class VGLObjectShadow;
class VGLSharedContext;

class HGLViewport : public VViewport
{
    Q_OBJECT
public:
    HGLViewport(VCamera* camera, VGLObject* background, VGLObjectShadow* shadow, VGLSharedContext* context,
                QWidget* parent = nullptr);
    ~HGLViewport() override;

    void addGeom(HGLGeom* geom);
    // The first occurrence; a mesh that is not there changes nothing.
    void removeGeom(HGLGeom* geom);

    VGLObject* background() const { return m_background; }
    VGLObjectShadow* shadow() const { return m_shadow; }

    // A list kept for callers' bookkeeping; nothing reads it.
    void addItem(void* item);
    void removeItem(void* item);

protected:
    void initializeGL() override;

private:
    VGLSharedContext* m_context = nullptr;
    VGLObject* m_background = nullptr;
    VGLObjectShadow* m_shadow = nullptr;
    QVector<void*> m_items;
};

} // namespace Velm
