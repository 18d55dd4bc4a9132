#pragma once
// What the 2D view of the texture page draws of the base mesh's texture
// layout: the UV wireframe of a polygon set, the UV tiles that hold texture
// coordinates (the image is repeated in each), the grid of tile borders and
// the box of whole tiles around the layout. Points are (u, v, 0).
//
// Free functions over plain data, re-entrant. Input is not trusted: texture
// indices outside the coordinates, coordinates that are not finite or lie
// outside the tiles -10 to 9 are skipped, never used as an index.

#include "bounds/VBoundingBox.h"

#include <QPoint>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {
class GeomStack;
}

namespace VelmPlugin {
namespace TextureUVLayout {

// Line segments: points and index pairs into them.
struct Lines
{
    QVector<QVector3D> vertices;
    QVector<int> indices;
};

constexpr int kFirstTile = -10;
constexpr int kTileCount = 20; // tiles -10 .. 9 in u and in v

// For every polygon whose mask entry is true, each corner paired with the next
// (the last with the first) through the texture-coordinate indices; the
// vertices are all texture coordinates. Edges of two selected polygons appear
// twice. Polygons beyond the mask count as not selected.
Lines uvWireframe(const GeometryStack2::GeomStack& mesh, const QVector<bool>& polygonMask);

// The tiles (floor u, floor v) that hold a texture coordinate, each once,
// ordered by u tile, then v tile.
QVector<QPoint> occupiedTiles(const QVector<QVector2D>& texCoords);
// The tiles that hold a polygon: the tile of the mean of its corners' texture
// coordinates, so a layout that touches a tile's upper edge (u or v exactly 1)
// stays in its own tile; ordered as above. Without polygon texture indices,
// the tiles of the coordinates.
QVector<QPoint> occupiedTiles(const GeometryStack2::GeomStack& mesh);

// The whole-number lines of tiles -10 .. 10: points (i, j, 0) for i, j in
// -10 .. 11, each joined to its right and upper neighbour.
Lines tileGrid();

// The smallest and largest u and v rounded down and up, z = 0; the box
// (0, 0, 0)-(0, 0, 0) when there is no finite coordinate.
Velm::VBoundingBox uvTileBox(const QVector<QVector2D>& texCoords);

} // namespace TextureUVLayout
} // namespace VelmPlugin
