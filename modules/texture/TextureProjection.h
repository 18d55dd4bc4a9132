#pragma once
// Texture projection: builds the base mesh's (the target's) texture from the
// scan's (the source's) texture. Every texel of the output stands for the
// point of the target's UV layout at its corner; the projection finds the
// target surface point carrying that texture coordinate (one ray into a flat
// tracer over the UV layout), casts rays from it along the interpolated normal
// forwards and backwards onto the scan, and samples the scan's texture
// bicubically at the nearest hit. Texels that find nothing stay 0 in all four
// channels.
//
// Conventions kept on purpose: a texel uses its corner (x / W), not its
// centre; row 0 is the top of the UV tile; the normal is not normalised, so
// ray parameters and the distance limit count in multiples of its length;
// texture coordinates outside [0, 1) repeat, and a v with no fractional part
// reads the last row of the source.
//
// Threads: projectTexture() must be called on the GUI thread. It cuts the
// output into tiles and runs projectTile() over them on threads of the call's
// own, as many as Qt's global pool may run (QThreadPool::maxThreadCount), at
// the work priority (services/threads/WorkPriority.h), all ended before it
// returns; it waits in a local event loop meanwhile, and
// progress goes through the notify functions ("Texture projection", one step
// per tile, reported from that loop at most 25 times a second). The loop takes
// user input as the application's own loop does, so the caller disables what
// must not be used meanwhile.
//
// Cancelling: the inputs carry the run's CancelToken. Whoever started the run
// may cancel it from any thread (the window's Cancel or close button does,
// through the page); a tile reads it before each column of texels and returns
// at once once it is set, so the tiles not yet started do nothing and the
// running ones end within a column. When the application is told to exit
// during the wait, projectTexture() cancels the token itself. Either way the
// result is cancelled, without an image, and the output is never handed out.
// The tracers are queried from several threads at once and must outlive the
// call. Tiles write disjoint texels through row pointers taken once on the
// calling thread, so the output is never detached from a tile's thread.
//
// Failure: projectTexture() returns a result whose ok is false, with a
// message and a null image, for inputs it cannot read safely (a source
// texture without texture coordinates, an empty tile size) and for an output
// that could not be allocated; nothing is projected then. Inside a run, a
// texel whose triangle refers outside the arrays stays transparent.

#include "services/threads/CancelToken.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

#include <limits>
#include <utility>

namespace Velm {

class VRayTracer;

// (1 - b - c) values[i0] + b values[i1] + c values[i2] with i0..i2 the
// corners of the triangle in triangleIndices (three per triangle). The caller
// guarantees valid indices.
QVector3D barycentricPoint(int triangle, float b, float c, const QVector<QVector3D>& values,
                           const QVector<int>& triangleIndices);

namespace VTextureProjectionTools {

// Everything one projection reads. The arrays and the image are implicitly
// shared, never deep-copied; the tracers and the mask stay the caller's.
struct ProjectionInputs
{
    QVector<QVector2D> sourceTexCoords;
    QVector<int> sourceTexCoordIndices; // three per scan triangle
    QImage sourceTexture;
    const VRayTracer* sourceTracer = nullptr; // over the scan's vertices and triangles
    QVector<QVector3D> targetVertices;
    QVector<QVector3D> targetNormals;     // one per target vertex
    QVector<int> targetTriangles;         // three per target triangle
    const VRayTracer* uvTracer = nullptr; // over the target's UV layout at z = 0
    QSize outputSize;
    QSize tileSize = QSize(128, 128);
    float maxDistance = std::numeric_limits<float>::max();
    int uOffset = 0;                             // whole UV tiles added to u
    int vOffset = 0;                             // whole UV tiles subtracted from v
    const QVector<bool>* triangleMask = nullptr; // per target triangle, false = excluded; null = all
    CancelToken cancel;                          // a copy of the run's stop request; see Cancelling above
};

struct ProjectionResult
{
    bool ok = false;
    bool cancelled = false; // the run was cancelled, or the application exited, during the projection
    QString message;
    QImage image; // ARGB32 (not premultiplied), outputSize texels
};

// The work item of one tile. Arrays and images are shared copies of the
// inputs; pointers are borrowed.
struct Task
{
    QRect tile; // inclusive texel corners
    QVector<QVector2D> sourceTexCoords;
    QVector<int> sourceTexCoordIndices;
    const VRayTracer* sourceTracer = nullptr;
    QImage sourceTexture; // the working source: ARGB32 premultiplied or RGB32
    QVector<QVector3D> targetVertices;
    QVector<QVector3D> targetNormals;
    QVector<int> targetTriangles;
    const VRayTracer* uvTracer = nullptr;
    float maxDistance = 0.0f;
    int uOffset = 0;
    int vOffset = 0;
    const QVector<bool>* triangleMask = nullptr;
    CancelToken cancel;
    // The output: its size and its first row, taken once on the calling
    // thread; row y starts at resultBits + y * resultStride pixels.
    QSize resultSize;
    QRgb* resultBits = nullptr;
    qsizetype resultStride = 0;
};

ProjectionResult projectTexture(const ProjectionInputs& inputs);

// The positional form used by the page: the image alone, null when the
// projection was refused (the message then goes to the warning log).
QImage projectTexture(const QVector<QVector2D>& sourceTexCoords, const QVector<int>& sourceTexCoordIndices,
                      const QImage& sourceTexture, const VRayTracer* sourceTracer,
                      const QVector<QVector3D>& targetVertices, const QVector<QVector3D>& targetNormals,
                      const QVector<int>& targetTriangles, const QSize& outputSize, const VRayTracer* uvTracer,
                      float maxDistance, int uOffset, int vOffset, const QVector<bool>* triangleMask,
                      const QSize& tileSize);

// Fills one Task for a tile from the inputs, the working source and the output.
Task makeTask(const QRect& tile, const ProjectionInputs& inputs, const QImage& workingSource, QImage& output);

// Projects the texels of one tile (x outer, y inner); reads the task's token
// before each column and returns once it is set.
void projectTile(Task& task);

// One ray; the best hit takes the hit when its parameter is strictly smaller.
void castRay(const VRayTracer* tracer, const QVector3D& origin, const QVector3D& direction, float tNear, float tFar,
             int faceCulling, int& bestTriangle, float& bestDistance, float& bestB, float& bestC);

// Pixel coordinates of a texture coordinate in an image of width x height,
// repeating outside [0, 1) and flipping v (v near 1 is row 0).
std::pair<double, double> uvToPixel(float u, float v, int width, int height);

// Catmull-Rom sample at pixel position (x, y), x, y >= 0, texel positions at
// whole numbers, edges repeated; 0xAARRGGBB.
QRgb sampleBicubic(const QImage& image, double x, double y);
double bicubicInterpolate(const double values[16], double fx, double fy);
double cubicInterpolate(double p0, double p1, double p2, double p3, double t);

} // namespace VTextureProjectionTools
} // namespace Velm
