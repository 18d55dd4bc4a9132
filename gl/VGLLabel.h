#pragma once
// One text anchored at a 3D point, as VGLLabels draws it, and the numbered
// labels of a point list ("0", "1", ...). A value.
#include <QColor>
#include <QString>
#include <QVector3D>
#include <QVector>

namespace Velm {

struct VGLLabel
{
    VGLLabel() = default;
    VGLLabel(const QVector3D& position, const QString& text, const QColor& color)
        : position(position), text(text), color(color)
    {}

    QVector3D position;
    QString text;
    QColor color;
};

// Label i at positions[i] with the text i in decimal, in the given colour.
QVector<VGLLabel> numberedLabels(const QVector<QVector3D>& positions, const QColor& color = Qt::white);

} // namespace Velm
