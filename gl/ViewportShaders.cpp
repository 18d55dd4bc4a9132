/*
 * Registers the viewport's shader resources once per process, after the general GL resources,
 * however often it is called.
 */
#include "gl/ViewportShaders.h"

#include "gl/GLHelpers.h"

#include <QtGlobal>

// Sits outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void loadViewportShaderResources()
{
    Q_INIT_RESOURCE(shaders_viewport);
}

namespace Velm {
namespace detail {

void initViewportShaders()
{
    initGLResources();
    static const bool loaded = (loadViewportShaderResources(), true);
    Q_UNUSED(loaded);
}

} // namespace detail
} // namespace Velm
