/*
 * Turns a point list into labels whose texts are the list indices, so reordering the points
 * renumbers them.
 */
#include "gl/VGLLabel.h"

namespace Velm {

QVector<VGLLabel> numberedLabels(const QVector<QVector3D>& positions, const QColor& color)
{
    QVector<VGLLabel> labels;
    labels.reserve(positions.size());
    for (int i = 0; i < positions.size(); ++i)
        labels.append(VGLLabel(positions[i], QString::number(i), color));
    return labels;
}

} // namespace Velm
