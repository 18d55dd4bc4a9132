#pragma once
// What a viewport asks of a camera: the view matrix and, for a viewport of a
// pixel size, the projection and its clip distances. Viewports and
// interaction contexts hold cameras by plain pointer and never own them.
#include <QMatrix4x4>

namespace Velm {

class VCamera
{
public:
    virtual ~VCamera();

    virtual QMatrix4x4 viewMatrix() const = 0;
    virtual QMatrix4x4 projectionMatrix(int width, int height) const = 0;
    virtual float nearPlane() const = 0;
    virtual float farPlane() const = 0;
};

} // namespace Velm
