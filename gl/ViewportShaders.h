#pragma once
// Makes the shader resources of the viewport, its background and the shadow
// object available (resources of a static library need explicit loading).
// Idempotent; GUI thread.
namespace Velm {
namespace detail {
void initViewportShaders();
} // namespace detail
} // namespace Velm
