/*
 * Derives flat geometry and tile information from texture coordinates: polygon edges, a grid of
 * tile borders, the tiles in use and a box rounded to whole tiles. Both line sets lie at z = 0 and
 * hold index pairs into their own vertices. The functions share no state, so they can be called in
 * any order.
 */
#include "modules/texture/TextureUVLayout.h"

#include "mesh/GeomStack.h"

#include <cmath>
#include <limits>

namespace VelmPlugin {
namespace TextureUVLayout {

Lines uvWireframe(const GeometryStack2::GeomStack& mesh, const QVector<bool>& polygonMask)
{
    Lines lines;
    // Unused coordinates are copied too, so the mesh's texture coordinate indices serve as vertex
    // indices unchanged.
    for (const QVector2D& uv : mesh.texCoords)
        lines.vertices.append(QVector3D(uv.x(), uv.y(), 0.0f));
    const QVector<int>& starts = mesh.polygonStarts;
    const QVector<int>& corners = mesh.polygonTexCoordIndices;
    const int coordCount = mesh.texCoords.size();
    // A polygon without a mask entry is left out; empty starts give -1 and the loop does not run.
    const int polygons = std::min(int(starts.size()) - 1, int(polygonMask.size()));
    auto valid = [&](int index) { return index >= 0 && index < coordCount; };
    for (int p = 0; p < polygons; ++p) {
        if (!polygonMask[p])
            continue;
        const int first = starts[p];
        const int end = starts[p + 1];
        if (first < 0 || end > corners.size() || end - first < 2)
            continue;
        for (int k = first; k < end; ++k) {
            const int a = corners[k];
            // The last corner joins back to the first: corners 4 to 6 give 4-5, 5-6 and 6-4.
            const int b = corners[k + 1 < end ? k + 1 : first];
            if (valid(a) && valid(b))
                lines.indices << a << b;
        }
    }
    return lines;
}

namespace {

// Ordered list of the marked tiles of points (u, v); points that are not
// finite or lie outside the table are skipped.
QVector<QPoint> tilesOf(const QVector<QVector2D>& points)
{
    bool used[kTileCount][kTileCount] = {};
    for (const QVector2D& uv : points) {
        // Rounding down puts -0.25 in tile -1, where truncation would give tile 0; exactly 1.0
        // belongs to tile 1.
        const float u = std::floor(uv.x());
        const float v = std::floor(uv.y());
        if (!std::isfinite(u) || !std::isfinite(v))
            continue;
        const float iu = u - float(kFirstTile);
        const float iv = v - float(kFirstTile);
        // Tested as floats, because converting an out-of-range float to int is undefined.
        if (iu < 0.0f || iv < 0.0f || iu >= float(kTileCount) || iv >= float(kTileCount))
            continue;
        used[int(iu)][int(iv)] = true;
    }
    QVector<QPoint> tiles;
    for (int i = 0; i < kTileCount; ++i)
        for (int j = 0; j < kTileCount; ++j)
            if (used[i][j])
                tiles.append(QPoint(i + kFirstTile, j + kFirstTile));
    return tiles;
}

} // namespace

QVector<QPoint> occupiedTiles(const QVector<QVector2D>& texCoords)
{
    return tilesOf(texCoords);
}

// Takes one point per polygon, the mean of its valid corners, so touching a border does not mark
// the next tile: corners at u = 0, 1 and 1 average 0.67, which is tile 0. A polygon across several
// tiles marks only the one holding its mean.
QVector<QPoint> occupiedTiles(const GeometryStack2::GeomStack& mesh)
{
    const QVector<int>& starts = mesh.polygonStarts;
    const QVector<int>& corners = mesh.polygonTexCoordIndices;
    const int coordCount = mesh.texCoords.size();
    if (corners.isEmpty() || starts.size() < 2)
        return tilesOf(mesh.texCoords);
    QVector<QVector2D> centres;
    centres.reserve(starts.size() - 1);
    for (int p = 0; p + 1 < starts.size(); ++p) {
        const int first = starts[p];
        const int end = starts[p + 1];
        if (first < 0 || end > corners.size() || end <= first)
            continue;
        QVector2D sum;
        int count = 0;
        for (int k = first; k < end; ++k) {
            const int index = corners[k];
            if (index < 0 || index >= coordCount)
                continue;
            sum += mesh.texCoords[index];
            ++count;
        }
        if (count > 0)
            centres.append(sum / float(count));
    }
    return tilesOf(centres);
}

Lines tileGrid()
{
    Lines grid;
    const int first = kFirstTile;
    const int side = 22; // -10 .. 11
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            grid.vertices.append(QVector3D(float(first + i), float(first + j), 0.0f));
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const int here = j * side + i;
            // Vertices run row by row; without this check vertex 21, the end of the first row,
            // would join vertex 22, the start of the second.
            if (i + 1 < side)
                grid.indices << here << here + 1;
            if (j + 1 < side)
                grid.indices << here << here + side;
        }
    return grid;
}

Velm::VBoundingBox uvTileBox(const QVector<QVector2D>& texCoords)
{
    float minU = std::numeric_limits<float>::max(), minV = minU;
    float maxU = -minU, maxV = -minU;
    bool any = false;
    for (const QVector2D& uv : texCoords) {
        if (!std::isfinite(uv.x()) || !std::isfinite(uv.y()))
            continue;
        any = true;
        minU = std::min(minU, uv.x());
        minV = std::min(minV, uv.y());
        maxU = std::max(maxU, uv.x());
        maxV = std::max(maxV, uv.y());
    }
    // Without a finite point the limits are still inverted, so a zero box is returned.
    if (!any)
        return Velm::VBoundingBox(QVector3D(0, 0, 0), QVector3D(0, 0, 0));
    // A u range of -0.3 to 1.2 becomes -1 to 2, while a maximum of exactly 1.0 stays 1.
    return Velm::VBoundingBox(QVector3D(std::floor(minU), std::floor(minV), 0.0f),
                              QVector3D(std::ceil(maxU), std::ceil(maxV), 0.0f));
}

} // namespace TextureUVLayout
} // namespace VelmPlugin
