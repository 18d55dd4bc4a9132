/*
 * Draws points through the base renderer from a position buffer and an index stream counting 0, 1,
 * 2 and so on, both owned here.
 */
#include "gl/VGLDots.h"

#include "gl/VGLBufferFloat.h"
#include "gl/VGLTexBufferVector3D.h"

namespace Velm {

VGLDots::VGLDots() : VGLDots(QVector<QVector3D>()) {}

VGLDots::VGLDots(const QVector<QVector3D>& points) : VGLRendererPoints(nullptr, nullptr)
{
    rebuild(points);
}

VGLDots::~VGLDots()
{
    // Detach first, so the base does not keep pointers to deleted buffers.
    setBuffers(nullptr, nullptr);
    delete m_positions;
    delete m_indices;
}

void VGLDots::setPoints(const QVector<QVector3D>& points)
{
    // An equal count reuses the buffers: 5 points replacing 5 are uploaded in place, while 6 cause
    // a rebuild.
    if (points.size() == m_pointCount && m_positions) {
        m_positions->setData(points);
        return;
    }
    rebuild(points);
}

bool VGLDots::updatePositions(const QVector<QVector3D>& points)
{
    return m_positions && m_positions->setData(points);
}

void VGLDots::rebuild(const QVector<QVector3D>& points)
{
    setBuffers(nullptr, nullptr);
    delete m_positions;
    delete m_indices;
    QVector<int> order(points.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    m_positions = new VGLTexBufferVector3D(points);
    m_indices = new VGLBufferFloat(order);
    m_pointCount = points.size();
    setBuffers(m_positions, m_indices);
}

} // namespace Velm
