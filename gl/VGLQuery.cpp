/*
 * Wraps a GL occlusion query that can be used from several contexts, by keeping one record per
 * context with its own query name and entry points. begin() makes the record for the current
 * context on first use; end() and result() only look it up, so the order is begin, end, result
 * with the same context current. A record goes when its context is destroyed, and the destructor
 * deletes the names that remain, borrowing their contexts. The free functions tell which kind of
 * query, if any, the current context offers.
 */
#include "gl/VGLQuery.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurface>

#include <vector>

#ifndef GL_SAMPLES_PASSED
#define GL_SAMPLES_PASSED 0x8914
#endif
#ifndef GL_ANY_SAMPLES_PASSED
#define GL_ANY_SAMPLES_PASSED 0x8C2F
#endif
#ifndef GL_QUERY_RESULT
#define GL_QUERY_RESULT 0x8866
#endif

namespace Velm {

namespace {

using GenQueries = void(QOPENGLF_APIENTRYP)(GLsizei, GLuint*);
using DeleteQueries = void(QOPENGLF_APIENTRYP)(GLsizei, const GLuint*);
using IsQuery = GLboolean(QOPENGLF_APIENTRYP)(GLuint);
using BeginQuery = void(QOPENGLF_APIENTRYP)(GLenum, GLuint);
using EndQuery = void(QOPENGLF_APIENTRYP)(GLenum);
using GetQueryObjectuiv = void(QOPENGLF_APIENTRYP)(GLuint, GLenum, GLuint*);

// Core name first, then the ARB extension's name of the same entry point.
QFunctionPointer resolve(QOpenGLContext* context, const char* name)
{
    QFunctionPointer f = context->getProcAddress(name);
    if (!f)
        f = context->getProcAddress(QByteArray(name) + "ARB");
    return f;
}

} // namespace

// State for one context. A target of 0 marks a context where queries cannot be used; begin(),
// end() and result() then make no GL call. The context is not owned.
struct VGLQuery::Entry
{
    QOpenGLContext* context = nullptr;
    GLuint id = 0;
    GLenum target = 0;
    // True between begin() and end(), so that a stray end() issues no GL call.
    bool open = false;
    GenQueries genQueries = nullptr;
    DeleteQueries deleteQueries = nullptr;
    IsQuery isQuery = nullptr;
    BeginQuery beginQuery = nullptr;
    EndQuery endQuery = nullptr;
    GetQueryObjectuiv getQueryObjectuiv = nullptr;
    QMetaObject::Connection destroyed;
};

int glMajorVersion()
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->format().majorVersion() : -1;
}

int glMinorVersion()
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->format().minorVersion() : -1;
}

bool glVersionAtLeast(unsigned major, unsigned minor)
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    const QPair<int, int> version = context->format().version();
    // Checked before the casts below: -1 as unsigned would be huge and pass for a very new
    // version.
    if (version.first < 0 || version.second < 0)
        return false;
    // Pairs compare the major number first, so 3.0 counts as at least 2.1 although 0 is less than
    // 1.
    return qMakePair(unsigned(version.first), unsigned(version.second)) >= qMakePair(major, minor);
}

GLenum occlusionQueryTarget(int major, int minor, bool isOpenGLES, bool hasOcclusionQuery2, bool hasOcclusionQuery)
{
    const QPair<int, int> version(major, minor);
    if (isOpenGLES)
        return version >= qMakePair(3, 0) || hasOcclusionQuery2 ? GLenum(GL_ANY_SAMPLES_PASSED) : 0;
    if (version >= qMakePair(3, 3) || hasOcclusionQuery2)
        return GL_ANY_SAMPLES_PASSED;
    if (version >= qMakePair(1, 5) || hasOcclusionQuery)
        return GL_SAMPLES_PASSED;
    return 0;
}

GLenum currentOcclusionQueryTarget()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return 0;
    const QSurfaceFormat format = context->format();
    if (context->isOpenGLES())
        return occlusionQueryTarget(format.majorVersion(), format.minorVersion(), true,
                                    context->hasExtension("GL_EXT_occlusion_query_boolean"), false);
    return occlusionQueryTarget(format.majorVersion(), format.minorVersion(), false,
                                context->hasExtension("GL_ARB_occlusion_query2"),
                                context->hasExtension("GL_ARB_occlusion_query"));
}

bool occlusionQueriesSupported()
{
    return currentOcclusionQueryTarget() != 0;
}

// The guard is the receiver of the context signals connected later; deleting it cuts those
// connections.
VGLQuery::VGLQuery() : m_guard(new QObject) {}

VGLQuery::~VGLQuery()
{
    // Remembered because the loop may make other contexts current, and the caller must get its own
    // back on the same surface.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    // Surfaces outlive the loop: a borrowed context stays current on its
    // surface until the previous context is made current again.
    std::vector<std::unique_ptr<QOffscreenSurface>> surfaces;
    bool switched = false;
    for (const std::shared_ptr<Entry>& entry : qAsConst(m_entries)) {
        // Cut first, so that a context destroyed later cannot call forget() on a deleted object.
        QObject::disconnect(entry->destroyed);
        // Contexts without usable queries have no name to delete, so they are not made current.
        if (!entry->id || !entry->deleteQueries)
            continue;
        if (QOpenGLContext::currentContext() != entry->context) {
            // Query names belong to their context alone: borrow it for the delete.
            surfaces.emplace_back(new QOffscreenSurface(nullptr));
            QOffscreenSurface* surface = surfaces.back().get();
            surface->setFormat(entry->context->format());
            surface->create();
            if (!entry->context->makeCurrent(surface))
                continue;
            switched = true;
        }
        if (entry->isQuery && entry->isQuery(entry->id))
            entry->deleteQueries(1, &entry->id);
    }
    // Puts back the caller's context, or leaves none current if there was none before.
    if (switched) {
        if (previous)
            previous->makeCurrent(previousSurface);
        else if (QOpenGLContext::currentContext())
            QOpenGLContext::currentContext()->doneCurrent();
    }
}

VGLQuery::Entry* VGLQuery::entryForCurrentContext(bool create)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    auto it = m_entries.find(context);
    // Records of unusable contexts are returned too, so callers must check the target as well as
    // the pointer.
    if (it != m_entries.end())
        return it->get();
    if (!create)
        return nullptr;
    auto entry = std::make_shared<Entry>();
    entry->context = context;
    entry->target = currentOcclusionQueryTarget();
    if (entry->target) {
        entry->genQueries = reinterpret_cast<GenQueries>(resolve(context, "glGenQueries"));
        entry->deleteQueries = reinterpret_cast<DeleteQueries>(resolve(context, "glDeleteQueries"));
        entry->isQuery = reinterpret_cast<IsQuery>(resolve(context, "glIsQuery"));
        entry->beginQuery = reinterpret_cast<BeginQuery>(resolve(context, "glBeginQuery"));
        entry->endQuery = reinterpret_cast<EndQuery>(resolve(context, "glEndQuery"));
        entry->getQueryObjectuiv = reinterpret_cast<GetQueryObjectuiv>(resolve(context, "glGetQueryObjectuiv"));
        // isQuery is not required here, since only the destructor calls it and tests it first.
        const bool complete = entry->genQueries && entry->deleteQueries && entry->beginQuery && entry->endQuery
                              && entry->getQueryObjectuiv;
        if (complete)
            entry->genQueries(1, &entry->id);
        // The record is stored even when setup fails, so the lookup is not repeated at each
        // begin() in this context.
        if (!complete || !entry->id)
            entry->target = 0;
    }
    // The names die with their context; only the record must go.
    entry->destroyed = QObject::connect(
        context, &QOpenGLContext::aboutToBeDestroyed, m_guard.get(), [this, context]() { forget(context); },
        Qt::DirectConnection);
    m_entries.insert(context, entry);
    return entry.get();
}

// Called directly from the context's aboutToBeDestroyed signal. Records are keyed by address, so
// one left behind could be taken for that of a new context at the same address, with a stale name
// and entry points.
void VGLQuery::forget(QOpenGLContext* context)
{
    m_entries.remove(context);
}

bool VGLQuery::isAvailable() const
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    // Looks without creating a record. An existing record wins over the version check, because it
    // also knows whether the entry points and the name could be had.
    auto it = m_entries.find(const_cast<QOpenGLContext*>(context));
    if (it != m_entries.end())
        return (*it)->target != 0;
    return currentOcclusionQueryTarget() != 0;
}

void VGLQuery::begin()
{
    Entry* entry = entryForCurrentContext(true);
    if (!entry || !entry->target)
        return;
    // GL allows one active query per target in a context, so end() must come before the next
    // begin().
    entry->beginQuery(entry->target, entry->id);
    entry->open = true;
}

void VGLQuery::end()
{
    // Does not create a record: in a context where begin() never ran there is nothing to end.
    Entry* entry = entryForCurrentContext(false);
    if (!entry || !entry->target || !entry->open)
        return;
    entry->endQuery(entry->target);
    entry->open = false;
}

unsigned int VGLQuery::result()
{
    Entry* entry = entryForCurrentContext(false);
    // Without a usable query the answer is 1, which reads as "something was visible", so callers
    // do not hide things for lack of support.
    if (!entry || !entry->target)
        return 1;
    GLuint value = 0;
    // Waits until the GPU has finished the query. The value is a sample count for
    // GL_SAMPLES_PASSED and a yes-or-no answer for GL_ANY_SAMPLES_PASSED, so only zero against
    // non-zero means the same for both.
    entry->getQueryObjectuiv(entry->id, GL_QUERY_RESULT, &value);
    return value;
}

GLuint VGLQuery::id() const
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    // The cast only matches the key type of the map. The result is 0 when this context has no
    // record yet or got no name.
    auto it = m_entries.find(const_cast<QOpenGLContext*>(context));
    return it != m_entries.end() ? (*it)->id : 0;
}

} // namespace Velm
