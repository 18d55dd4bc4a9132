#pragma once
// Makes the pages' 3D viewports alike: each with the shared background, a
// shadow object of its own (on or off by the viewport parameters' flag) and
// the page's own camera. A small value the controllers copy and hand to
// every page.
//
// Ownership: borrows the background and the context; create() returns a
// viewport without a parent, owned by the caller (usually through the page's
// layout). Threads: GUI thread. Failure: none of its own; a viewport made
// without a usable context draws nothing.
namespace Velm {

class HGLViewport;
class VCamera;
class VGLObject;
class VGLSharedContext;

class HGLViewportFactory
{
public:
    HGLViewportFactory() = default;
    HGLViewportFactory(VGLObject* background, bool shadowEnabled, VGLSharedContext* context);

    HGLViewport* create(VCamera* camera) const;

    VGLObject* background() const { return m_background; }
    bool shadowEnabled() const { return m_shadowEnabled; }
    VGLSharedContext* context() const { return m_context; }
    // The context the pages create their GL objects under: the factory's, or
    // the process's shared one when the factory was made without.
    VGLSharedContext* sharedContext() const;

private:
    VGLObject* m_background = nullptr;
    bool m_shadowEnabled = true;
    VGLSharedContext* m_context = nullptr;
};

} // namespace Velm
