#pragma once
// Occlusion query of the markers and labels: "did anything of this draw pass
// the depth test?". Query objects are not shared between GL contexts, so one
// query object is made lazily in each context that draws, on the first
// begin() there, and deleted in that same context: when the query dies (the
// context is made current for it if needed) or, with the context, when the
// context goes away first.
//
// The kind of query follows what the drawing context offers: any-samples-
// passed on OpenGL 3.3 or with GL_ARB_occlusion_query2, samples-passed on
// OpenGL 1.5 or with GL_ARB_occlusion_query, none otherwise. Without a query
// the pass still runs and result() reports "visible", so nothing vanishes on
// an older driver.
//
// Threads: GUI thread. Failure: none reported; a context without queries
// behaves as "everything visible".
//
// Usage:
//     query.begin(); glDrawArrays(GL_POINTS, i, 1); query.end();
//     const bool covered = query.result() == 0;
#include <QHash>
#include <QObject>
#include <qopengl.h>

#include <memory>

class QOpenGLContext;

namespace Velm {

// Version of the current context as its format reports it; -1 without a
// context.
int glMajorVersion();
int glMinorVersion();
// The current context's format version is major.minor or newer; false
// without a context.
bool glVersionAtLeast(unsigned major, unsigned minor);
// The current context offers an occlusion query of either kind.
bool occlusionQueriesSupported();

// GL_ANY_SAMPLES_PASSED, GL_SAMPLES_PASSED or 0 (no queries) for a context of
// this version and extensions.
GLenum occlusionQueryTarget(int major, int minor, bool isOpenGLES, bool hasOcclusionQuery2, bool hasOcclusionQuery);
// The same for the current context (0 without one).
GLenum currentOcclusionQueryTarget();

class VGLQuery
{
public:
    VGLQuery();
    virtual ~VGLQuery();

    // Whether begin/end/result query anything in the current context.
    bool isAvailable() const;
    void begin();
    void end();
    // Waits for the answer of the last begin/end pair of the current context:
    // non-zero when a sample passed; 1 where no query exists.
    unsigned int result();
    // Query object of the current context; 0 when none was made there yet.
    GLuint id() const;

private:
    VGLQuery(const VGLQuery&) = delete;
    VGLQuery& operator=(const VGLQuery&) = delete;

    struct Entry;
    Entry* entryForCurrentContext(bool create);
    void forget(QOpenGLContext* context);

    QHash<QOpenGLContext*, std::shared_ptr<Entry>> m_entries;
    // Receiver of the contexts' destruction signals; dies with this object.
    std::unique_ptr<QObject> m_guard;
};

} // namespace Velm
