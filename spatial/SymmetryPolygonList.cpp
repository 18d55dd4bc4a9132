/*
 * Converts a mesh's offset and corner arrays into one list of vertex numbers per polygon, and
 * checks either form. The conversion tolerates damaged input by leaving a polygon empty or writing
 * 0 for a corner. polygonArraysAreValid detects such damage in the arrays beforehand, while
 * hasOnlyVertexNumbers finds the zeros in a finished list.
 */
#include "spatial/SymmetryPolygonList.h"

#include "mesh/GeomStack.h"
#include "services/threads/CancelToken.h"

#include <climits>

namespace TopologicalSymmetry {

QVector<QVector<int>> oneBasedPolygons(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices)
{
    QVector<QVector<int>> polygons;
    oneBasedPolygons(polygonStarts, polygonVertexIndices, Velm::CancelToken(), polygons);
    return polygons;
}

bool oneBasedPolygons(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices,
                      const Velm::CancelToken& cancel, QVector<QVector<int>>& polygons)
{
    polygons.clear();
    if (polygonStarts.size() < 2)
        return !cancel.isCancelled();
    const int cornerTotal = polygonVertexIndices.size();
    // Every entry starts out empty, so a polygon skipped below keeps its place and entry i still
    // belongs to mesh polygon i.
    polygons.resize(polygonStarts.size() - 1);
    for (int i = 0; i + 1 < polygonStarts.size(); ++i) {
        if (Velm::cancelledAtStride(i, cancel))
            return false;
        const int begin = polygonStarts[i];
        const int end = polygonStarts[i + 1];
        // A damaged offset must not make us read outside the corner array.
        if (end <= begin || begin < 0 || end > cornerTotal)
            continue;
        QVector<int>& polygon = polygons[i];
        polygon.resize(end - begin);
        for (int j = 0; j < end - begin; ++j) {
            const int index = polygonVertexIndices[begin + j];
            // Index 0 becomes 1 and -3 becomes 0. The upper limit keeps index + 1 from
            // overflowing.
            polygon[j] = (index >= 0 && index < INT_MAX - 1) ? index + 1 : 0;
        }
    }
    return true;
}

QVector<QVector<int>> oneBasedPolygons(const GeometryStack2::GeomStack& mesh)
{
    return oneBasedPolygons(mesh.polygonStarts, mesh.polygonVertexIndices);
}

bool polygonArraysAreValid(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices)
{
    if (polygonStarts.size() < 2)
        return true;
    // With both ends inside the array and the offsets never decreasing, every offset between them
    // is inside too, which is what lets the corner loop below read without further checks.
    if (polygonStarts.first() < 0 || polygonStarts.last() > polygonVertexIndices.size())
        return false;
    // Equal neighbours pass: offsets 0, 3, 3 describe a triangle followed by an empty polygon,
    // while 0, 4, 3 is refused.
    for (int i = 0; i + 1 < polygonStarts.size(); ++i)
        if (polygonStarts[i + 1] < polygonStarts[i])
            return false;
    for (int c = polygonStarts.first(); c < polygonStarts.last(); ++c) {
        // The same limits as in oneBasedPolygons, so arrays accepted here convert without
        // producing a 0.
        const int index = polygonVertexIndices[c];
        if (index < 0 || index >= INT_MAX - 1)
            return false;
    }
    return true;
}

bool hasOnlyVertexNumbers(const QVector<QVector<int>>& polygons)
{
    // Empty polygons have no corner to fail, so they pass, as does an empty list.
    for (const QVector<int>& polygon : polygons)
        for (int v : polygon)
            if (v < 1)
                return false;
    return true;
}

QString polygonListText(const QVector<QVector<int>>& polygons)
{
    QString text;
    for (const QVector<int>& polygon : polygons) {
        text += QLatin1Char('[');
        for (int j = 0; j < polygon.size(); ++j) {
            if (j > 0)
                text += QLatin1Char(' ');
            text += QString::number(polygon[j]);
        }
        if (!polygon.isEmpty())
            text += QLatin1Char(']');
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace TopologicalSymmetry
