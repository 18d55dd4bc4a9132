#pragma once
// The symmetric twin of a point on one triangulated mesh, for the point
// editing with symmetry switched on:
// - mode 1, mirror: the point is mirrored across the coordinate plane x = 0,
//   y = 0 or z = 0 (axis 0, 1, 2) of the mesh's own coordinates and snapped
//   back onto the surface by rays along the mirrored triangle's normal;
// - mode 2, topological: the point is carried over through the vertex
//   partners that the topological symmetry detection found (it runs on a
//   worker thread, see VSymmetryDetectionWorker.h) and the nearest point of
//   the partner polygon is taken; this also serves a posed or sculpted mesh
//   whose halves no longer mirror each other in space.
//
// Ownership: the mesh and the tracer (over the same mesh) are not owned and
// must outlive the object; the vertex-to-polygon table is copied. Threads:
// everything runs on the thread that owns the object (the GUI thread); the
// detection's result arrives there through a blocking queued connection, so
// the pairs are never read while being replaced. No locks.
//
// A running detection is cancelled by cancelDetection and when the object is
// destroyed: it then ends within a few steps of its search, and its (empty)
// result changes nothing and reports no state. A detection asked for while a
// cancelled one's thread still runs starts once that thread has ended (a
// cancelDetection before then drops the request), and reports as any other.
// isDetecting tells whether a detection's thread runs or a detection waits
// to start, so that whoever must outlive it (the application's shutdown) can
// wait for it.
//
// Failure: findSymmetricPoint answers false and leaves twin untouched when
// there is no twin: mode 0 or unknown, a point that is not on the mesh, no
// hit of either ray (mode 1), no detection result yet, a corner outside the
// piece the detection covered, or no partner polygon (mode 2).

#include "mesh/GeomStackTriangulated.h"
#include "mesh/VCompressedRows.h"
#include "mesh/VPointOnTriangle.h"
#include "services/threads/CancelToken.h"

#include <QObject>
#include <QVector3D>
#include <QVector>

namespace Velm {

class VRayTracer;

enum VSymmetryMode
{
    SymmetryNone = 0,
    SymmetryMirror = 1,
    SymmetryTopological = 2
};

// Codes of symmDetectState.
enum VSymmetryDetectState
{
    // Nothing to report: the symmetry is available, or the mode is not topological.
    SymmetryDetectOk = 0,
    // A detection ran (or could not run) and found no symmetry.
    SymmetryDetectNotFound = 1,
    // The mesh has an odd number of polygons; no detection is started.
    SymmetryDetectOddPolygonCount = 2
};

class VSymmetryPoints : public QObject
{
    Q_OBJECT

public:
    VSymmetryPoints(const VCompressedRows<int>& vertexPolygons, GeometryStack2::GeomStackTriangulated* mesh,
                    VRayTracer* tracer);
    ~VSymmetryPoints() override;

    int mode() const { return m_mode; }
    int axis() const { return m_axis; }
    bool detectionDone() const { return m_detectionDone; }
    // From a detection's start until its thread has ended (and, for one that
    // waits for a cancelled one's thread, from the request on).
    bool isDetecting() const { return m_detecting; }
    // Asks a running detection to stop, and drops one waiting to start; does
    // nothing when none runs. A later startDetection starts a new one.
    void cancelDetection();
    const QVector<QVector<int>>& symmetricPairs() const { return m_symmetricPairs; }
    // The partner's vertex index, -1 when the detection gave the vertex none.
    int partnerOf(int vertexIndex) const;

    // Writes twin only when answering true; callers preset it.
    bool findSymmetricPoint(const VPointOnTriangle& point, VPointOnTriangle& twin) const;
    bool mirrorPoint(const VPointOnTriangle& point, VPointOnTriangle& twin) const;
    bool topologicalTwin(const VPointOnTriangle& point, VPointOnTriangle& twin) const;

public slots:
    void setAxis(int axis);
    // Mode 2 starts (or answers from an earlier) detection; others report state 0.
    void setMode(int mode);
    // Answers at once from a known outcome; refuses an odd polygon count;
    // otherwise starts a detection from the mesh's first vertex on a new thread.
    void startDetection();
    void onDetectionFinished(const QVector<QVector<int>>& symmetricPairs);

signals:
    void symmDetectState(int state);
    void symmDetectStarted();
    void symmDetectFinished();

private:
    bool triangleCorners(int triangle, QVector<QVector3D>& corners, int cornerIndices[3]) const;
    // The detection's thread has ended.
    void onDetectionEnded();

    int m_mode = SymmetryNone;
    int m_axis = 0;
    bool m_detectionDone = false;
    bool m_detecting = false;
    // A detection was asked for while a cancelled one's thread still ran.
    bool m_startWhenEnded = false;
    CancelToken m_detectionCancel; // the running detection's, or a fresh one
    QVector<QVector<int>> m_symmetricPairs;
    VCompressedRows<int> m_vertexPolygons;
    GeometryStack2::GeomStackTriangulated* m_mesh;
    VRayTracer* m_tracer;
    // Vertex index -> partner index (-1 none), built once per result.
    QVector<int> m_partners;
};

// Casts rays from point along -normal and +normal (from tNear to the largest
// float, no culling) and takes the nearer hit, +normal on a tie. False when
// neither ray hits, for a null tracer and for a normal without direction.
bool projectAlongNormal(QVector3D point, QVector3D normal, VRayTracer* tracer, float tNear, VPointOnTriangle& hit);

} // namespace Velm
