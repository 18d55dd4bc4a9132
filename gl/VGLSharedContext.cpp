#include "gl/VGLSharedContext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace Velm {

namespace {
VGLSharedContext* g_instance = nullptr;

// Runs while the application object is torn down, before the platform
// integration goes: the context is released in order instead of being
// abandoned to the driver at exit.
void destroyInstance()
{
    delete g_instance;
}
} // namespace

VGLSharedContext* VGLSharedContext::instance()
{
    if (!g_instance) {
        g_instance = new VGLSharedContext();
        qAddPostRoutine(destroyInstance);
    }
    return g_instance;
}

VGLSharedContext::VGLSharedContext()
{
    m_surface = new QOffscreenSurface();
    m_surface->create();
    m_context = new QOpenGLContext();
    m_context->setShareContext(QOpenGLContext::globalShareContext());
    const bool created = m_context->create();
    m_valid = created && m_surface->isValid();
    if (!m_valid)
        qWarning("The shared OpenGL context could not be created");
}

VGLSharedContext::~VGLSharedContext()
{
    if (QOpenGLContext::currentContext() == m_context)
        m_context->doneCurrent();
    delete m_context;
    delete m_surface;
    if (g_instance == this)
        g_instance = nullptr;
}

bool VGLSharedContext::makeCurrent()
{
    if (!m_valid)
        return false;
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (current && (current == m_context || QOpenGLContext::areSharing(current, m_context)))
        return true;
    return m_context->makeCurrent(m_surface);
}

} // namespace Velm
