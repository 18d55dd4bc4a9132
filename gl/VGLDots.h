#pragma once
// Points of one colour and size fed from a list of positions: the live
// deformation-graph nodes of the wrapping preview and the problem vertices of
// the repair page. The GPU allocations are kept while the point count stays
// the same, so repeated updates are sub-image uploads. An empty list draws
// nothing. Contract of VGLRendererBasic, except that a VGLDots owns its
// buffers; after a setPoints with another count the old buffers are gone.
#include "gl/VGLRendererPoints.h"

#include <QVector3D>
#include <QVector>

namespace Velm {

class VGLTexBufferVector3D;

class VGLDots : public VGLRendererPoints
{
public:
    VGLDots();
    explicit VGLDots(const QVector<QVector3D>& points);
    ~VGLDots() override;

    void setPoints(const QVector<QVector3D>& points);
    // Uploads positions into the existing buffer; refused (false) unless the
    // count is the one the buffers hold.
    bool updatePositions(const QVector<QVector3D>& points);
    int count() const { return m_pointCount; }

private:
    void rebuild(const QVector<QVector3D>& points);

    VGLTexBufferVector3D* m_positions = nullptr;
    VGLBufferFloat* m_indices = nullptr;
    int m_pointCount = 0;
};

} // namespace Velm
