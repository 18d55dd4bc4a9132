#include "spatial/VSymmetryPoints.h"

#include "spatial/ClosestPointOnTriangle.h"
#include "spatial/GeometryUtils.h"
#include "spatial/VRayTracer.h"
#include "spatial/VSymmetryDetectionWorker.h"

#include <QtDebug>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Velm {

namespace {

bool isFinitePoint(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

} // namespace

VSymmetryPoints::VSymmetryPoints(const VCompressedRows<int>& vertexPolygons,
                                 GeometryStack2::GeomStackTriangulated* mesh, VRayTracer* tracer)
    : QObject(nullptr), m_vertexPolygons(vertexPolygons), m_mesh(mesh), m_tracer(tracer)
{}

// The detection's thread holds copies of the mesh only; asked to stop, it
// soon ends and deletes itself without calling back.
VSymmetryPoints::~VSymmetryPoints()
{
    m_detectionCancel.cancel();
}

void VSymmetryPoints::cancelDetection()
{
    m_startWhenEnded = false;
    if (m_detecting)
        m_detectionCancel.cancel();
}

void VSymmetryPoints::setAxis(int axis)
{
    m_axis = axis;
}

void VSymmetryPoints::setMode(int mode)
{
    if (mode == SymmetryTopological)
        startDetection();
    else
        emit symmDetectState(SymmetryDetectOk);
    m_mode = mode;
}

void VSymmetryPoints::startDetection()
{
    if (m_symmetricPairs.size() > 1) {
        emit symmDetectState(SymmetryDetectOk);
        return;
    }
    if (m_detectionDone) {
        emit symmDetectState(SymmetryDetectNotFound);
        return;
    }
    if (m_detecting) {
        // A running detection's result answers this request too; a cancelled
        // one answers nothing, so a new one follows once its thread is gone.
        if (m_detectionCancel.isCancelled())
            m_startWhenEnded = true;
        return;
    }
    if (!m_mesh) {
        m_detectionDone = true;
        emit symmDetectState(SymmetryDetectNotFound);
        return;
    }
    const int polygonCount = m_mesh->polygonStarts.isEmpty() ? 0 : m_mesh->polygonStarts.size() - 1;
    if (polygonCount % 2 != 0) {
        m_detectionDone = true;
        emit symmDetectState(SymmetryDetectOddPolygonCount);
        return;
    }
    // With corners outside the vertex array a search would pair vertices
    // that do not exist; answer as a search that found nothing.
    QString message;
    if (!m_mesh->validateIndices(message)) {
        qWarning() << "Symmetry detection refused:" << message;
        m_detectionDone = true;
        emit symmDetectState(SymmetryDetectNotFound);
        return;
    }
    emit symmDetectStarted();
    auto* worker = new VSymmetryDetectionWorker(m_mesh->polygonStarts, m_mesh->polygonVertexIndices, 1, nullptr);
    m_detectionCancel = worker->cancelToken();
    m_detecting = true;
    VSymmetryDetectionWorker::startOnNewThread(worker, this, &VSymmetryPoints::onDetectionFinished,
                                               [this] { onDetectionEnded(); });
}

void VSymmetryPoints::onDetectionEnded()
{
    m_detecting = false;
    if (m_startWhenEnded) {
        m_startWhenEnded = false;
        startDetection();
    }
}

void VSymmetryPoints::onDetectionFinished(const QVector<QVector<int>>& symmetricPairs)
{
    // A cancelled search found nothing about the mesh: it is neither a result
    // nor a "not found"; the lock it took is released.
    if (m_detectionCancel.isCancelled()) {
        emit symmDetectFinished();
        return;
    }
    m_detectionDone = true;
    // Anything but two lists of equal length cannot be read pair by pair.
    const bool usable = symmetricPairs.size() == 2 && symmetricPairs[0].size() == symmetricPairs[1].size();
    m_symmetricPairs = usable ? symmetricPairs : QVector<QVector<int>>();

    // Build the partner map once, so that a query never searches the lists
    // and a vertex the detection did not reach simply has no partner. The
    // first pair of a vertex wins.
    const int vertexCount = m_mesh ? m_mesh->vertexCount() : 0;
    m_partners.fill(-1, vertexCount);
    if (usable) {
        for (int k = 0; k < symmetricPairs[0].size(); ++k) {
            const int v = symmetricPairs[0][k] - 1;
            const int w = symmetricPairs[1][k] - 1;
            if (v >= 0 && v < vertexCount && w >= 0 && w < vertexCount && m_partners[v] < 0)
                m_partners[v] = w;
        }
    }
    emit symmDetectFinished();
    emit symmDetectState(m_symmetricPairs.size() < 2 ? SymmetryDetectNotFound : SymmetryDetectOk);
}

int VSymmetryPoints::partnerOf(int vertexIndex) const
{
    return vertexIndex >= 0 && vertexIndex < m_partners.size() ? m_partners[vertexIndex] : -1;
}

bool VSymmetryPoints::findSymmetricPoint(const VPointOnTriangle& point, VPointOnTriangle& twin) const
{
    switch (m_mode) {
    case SymmetryMirror:
        return mirrorPoint(point, twin);
    case SymmetryTopological:
        return topologicalTwin(point, twin);
    default:
        return false;
    }
}

bool VSymmetryPoints::triangleCorners(int triangle, QVector<QVector3D>& corners, int cornerIndices[3]) const
{
    if (!m_mesh || triangle < 0 || triangle >= m_mesh->triangleCount()
        || 3 * triangle + 2 >= m_mesh->triangleVertexIndices.size())
        return false;
    corners.resize(3);
    for (int k = 0; k < 3; ++k) {
        const int index = m_mesh->triangleVertexIndices[3 * triangle + k];
        if (index < 0 || index >= m_mesh->vertexCount())
            return false;
        cornerIndices[k] = index;
        corners[k] = m_mesh->vertices[index];
    }
    return true;
}

bool VSymmetryPoints::mirrorPoint(const VPointOnTriangle& point, VPointOnTriangle& twin) const
{
    QVector<QVector3D> corners;
    int indices[3];
    if (!m_tracer || m_axis < 0 || m_axis > 2 || !triangleCorners(point.triangleIndex, corners, indices))
        return false;
    QVector3D p = interpolateBarycentric(point.u, point.v, corners[0], corners[1], corners[2]);
    if (!isFinitePoint(p))
        return false;
    p[m_axis] = -p[m_axis];
    for (QVector3D& c : corners)
        c[m_axis] = -c[m_axis];
    const QVector3D n = QVector3D::crossProduct(corners[1] - corners[0], corners[2] - corners[0]);
    return projectAlongNormal(p, n, m_tracer, -1e-6f, twin);
}

bool VSymmetryPoints::topologicalTwin(const VPointOnTriangle& point, VPointOnTriangle& twin) const
{
    if (m_symmetricPairs.isEmpty())
        return false;
    QVector<QVector3D> ownCorners;
    int ownIndices[3];
    if (!triangleCorners(point.triangleIndex, ownCorners, ownIndices))
        return false;
    const GeometryStack2::GeomStackTriangulated& mesh = *m_mesh;
    const int polygon = mesh.trianglePolygon(point.triangleIndex);
    if (polygon < 0 || polygon + 1 >= mesh.polygonStarts.size())
        return false;
    const int begin = mesh.polygonStarts[polygon];
    const int end = mesh.polygonStarts[polygon + 1];
    if (begin < 0 || end > mesh.polygonVertexIndices.size() || end <= begin)
        return false;
    const int n = end - begin;

    // A corner outside the piece the detection covered has no twin.
    QVector<int> mapped(n);
    for (int i = 0; i < n; ++i) {
        mapped[i] = partnerOf(mesh.polygonVertexIndices[begin + i]);
        if (mapped[i] < 0 || mapped[i] >= m_vertexPolygons.rowCount())
            return false;
    }

    // The twin polygon: the first polygon around the first mapped corner
    // that every mapped corner uses (an entry met twice counts twice).
    QVector<int> candidates;
    QVector<int> counts;
    for (const int* g = m_vertexPolygons.rowBegin(mapped[0]); g != m_vertexPolygons.rowEnd(mapped[0]); ++g) {
        candidates.append(*g);
        counts.append(1);
    }
    for (int i = 1; i < n; ++i) {
        for (const int* g = m_vertexPolygons.rowBegin(mapped[i]); g != m_vertexPolygons.rowEnd(mapped[i]); ++g) {
            const int at = candidates.indexOf(*g);
            if (at >= 0)
                ++counts[at];
        }
    }
    int twinPolygon = -1;
    for (int c = 0; c < candidates.size(); ++c) {
        if (counts[c] == n) {
            twinPolygon = candidates[c];
            break;
        }
    }

    QVector3D mappedCorners[3];
    for (int k = 0; k < 3; ++k) {
        const int partner = partnerOf(ownIndices[k]);
        if (partner < 0)
            return false;
        mappedCorners[k] = mesh.vertices[partner];
    }
    const QVector3D q = interpolateBarycentric(point.u, point.v, mappedCorners[0], mappedCorners[1], mappedCorners[2]);

    // The fan triangles of the twin polygon, which the triangulation keeps
    // together in polygon order. Only triangles that really belong to it are
    // tried, also when the twin has fewer corners than this polygon.
    int bestTriangle = -1;
    QVector3D bestPoint;
    QVector<QVector3D> bestCorners;
    if (twinPolygon >= 0 && n >= 3) {
        const QVector<int>& owners = mesh.trianglePolygonIndices;
        const int first = int(std::lower_bound(owners.begin(), owners.end(), twinPolygon) - owners.begin());
        float bestDistance = FLT_MAX;
        QVector<QVector3D> corners;
        int indices[3];
        for (int t = first; t <= first + n - 3 && t < owners.size() && owners[t] == twinPolygon; ++t) {
            if (!triangleCorners(t, corners, indices))
                continue;
            const QVector3D c = closestPointOnTriangle(q, corners);
            const float distance = (c - q).length();
            if (distance < bestDistance) {
                bestDistance = distance;
                bestTriangle = t;
                bestPoint = c;
                bestCorners = corners;
            }
        }
    }
    if (bestTriangle < 0) {
        qDebug() << "No suitable triangles";
        return false;
    }
    float w0 = 0.0f;
    float w1 = 0.0f;
    float w2 = 0.0f;
    barycentricCoordinatesInTriangle(bestPoint, bestCorners, &w0, &w1, &w2);
    twin = VPointOnTriangle(bestTriangle, w0, w1);
    return true;
}

bool projectAlongNormal(QVector3D point, QVector3D normal, VRayTracer* tracer, float tNear, VPointOnTriangle& hit)
{
    const QVector3D d = normal.normalized();
    // A triangle without area gives no direction to cast along.
    if (!tracer || d.isNull() || !isFinitePoint(d) || !isFinitePoint(point))
        return false;
    int triangleA = -1;
    int triangleB = -1;
    float distanceA = FLT_MAX;
    float distanceB = FLT_MAX;
    float uA = 0.0f, vA = 0.0f, uB = 0.0f, vB = 0.0f;
    const bool hitA = tracer->intersect(point, -d, tNear, FLT_MAX, 0, &triangleA, &distanceA, &uA, &vA, nullptr);
    const bool hitB = tracer->intersect(point, d, tNear, FLT_MAX, 0, &triangleB, &distanceB, &uB, &vB, nullptr);
    if (!hitA && !hitB)
        return false;
    if (distanceB > distanceA)
        hit = VPointOnTriangle(triangleA, 1.0f - uA - vA, uA);
    else
        hit = VPointOnTriangle(triangleB, 1.0f - uB - vB, uB);
    return true;
}

} // namespace Velm
