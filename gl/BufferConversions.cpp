/*
 * Builds new arrays in the layouts vertex buffers need, leaving the inputs untouched.
 */
#include "gl/BufferConversions.h"

namespace Velm {

QVector<float> toFloatVector(const QVector<int>& values)
{
    // A float holds integers exactly only up to 2^24: 16777217 becomes 16777216.
    QVector<float> result(values.size());
    for (int i = 0; i < values.size(); ++i)
        result[i] = float(values[i]);
    return result;
}

QVector<QVector3D> interleaveVectors(const QVector<QVector3D>& a, const QVector<QVector3D>& b)
{
    if (b.size() < a.size())
        return QVector<QVector3D>();
    QVector<QVector3D> result(2 * a.size());
    for (int i = 0; i < a.size(); ++i) {
        result[2 * i] = a[i];
        result[2 * i + 1] = b[i];
    }
    return result;
}

} // namespace Velm
