#pragma once
// What the texture page tells the user about its two meshes before anything is
// projected, since either fault gives a texture that looks broken without a word:
//
// - the base mesh's layout leaves the UV square the projection covers (the one
//   that U Offset and V Offset choose): UVs outside it get no texture, and a
//   layout with none in it gets no texel at all;
// - the scan faces inward: the projection's two rays keep the back faces of
//   what lies along the normal and the front faces of what lies behind, so an
//   inward scan gives every texel the far side's colour.
//
// A closed scan whose triangles agree on their orientation is judged by the
// sign of its volume (positive for counter-clockwise triangles seen from
// outside). Any other scan by rays from base points along and against their
// normal: the nearest hit of each, whatever its side, and the scan faces
// inward when most of those hits meet a triangle turned against the base's
// normal.
//
// Free functions over plain data, re-entrant; the tracer may be queried from
// the calling thread while others use it. Input is not trusted: indices outside
// the arrays and coordinates that are not finite are skipped.

#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {
class GeomStack;
}

namespace Velm {
class VRayTracer;
}

namespace VelmPlugin {
namespace TextureInputChecks {

// Six times the signed volume enclosed by the triangles (three vertex indices each).
double signedVolume(const QVector<QVector3D>& vertices, const QVector<int>& triangles);

// True when the triangles form closed surfaces whose neighbours agree on their
// orientation: every directed edge occurs once and its reverse once.
bool isClosedAndOriented(const QVector<int>& triangles);

enum class Facing
{
    Outward,
    Inward,
    Unknown // too few rays found the scan to tell
};

// The scan's facing (see above). Rays start at up to `samples` base vertices spread
// over the list, along and against each vertex's normal.
Facing scanFacing(const QVector<QVector3D>& scanVertices, const QVector<int>& scanTriangles,
                  const Velm::VRayTracer& scanTracer, const QVector<QVector3D>& baseVertices,
                  const QVector<QVector3D>& baseNormals, int samples = 512);

// The page's text for a scan that faces inward.
QString inwardScanWarning();

// Empty when the texture coordinates of every polygon with a true mask entry lie
// in the UV square the projection covers (u from uOffset to uOffset + 1, v from
// -vOffset to 1 - vOffset, edges included); otherwise the page's text saying
// which square Project fills and that the UVs outside it get no texture, or,
// when no polygon reaches into that square, that Project would fill no texel and
// which offsets choose a square that holds the UVs. An empty mask counts as every
// polygon.
QString uvSquareWarning(const GeometryStack2::GeomStack& base, const QVector<bool>& polygonMask, int uOffset,
                        int vOffset);

// The page's text for a projection that filled no texel: no polygon with a true
// mask entry reaches into the UV square of the offsets (as uvSquareWarning tells),
// or else no ray from the base met the scan (within the distance limit when
// `distanceLimited`).
QString emptyProjectionMessage(const GeometryStack2::GeomStack& base, const QVector<bool>& polygonMask, int uOffset,
                               int vOffset, bool distanceLimited);

} // namespace TextureInputChecks
} // namespace VelmPlugin
