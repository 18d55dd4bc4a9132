#include "wrapping/WrappingWorker.h"

#include "mesh/MeshGeometry.h"
#include "optimization/LargeBlockPool.h"
#include "wrapping/WrappingCallback.h"
#include "wrapping/WrappingFrame.h"

#include <QMetaType>

namespace Velm {

WrappingWorker::WrappingWorker(const QVector<QVector3D>& baseVertices, const QVector<int>& baseTriangles,
                               const QMatrix4x4& baseMatrix, const QVector<QVector3D>& scanVertices,
                               const QVector<QVector3D>& scanNormals, const QMatrix4x4& scanMatrix,
                               const QVector<int>& scanTriangles, const QVector<VPointOnTriangle>& basePoints,
                               const QVector<VPointOnTriangle>& scanPoints, const QVector<char>& exclusionFlags,
                               const Wrapping::WrappingParameters& parameters, float normalisedSize, QObject* parent)
    : QObject(parent), m_baseTriangles(baseTriangles), m_scanTriangles(scanTriangles), m_basePoints(basePoints),
      m_scanPoints(scanPoints), m_exclusionFlags(exclusionFlags), m_parameters(parameters)
{
    qRegisterMetaType<QVector<QVector3D>>("QVector<QVector3D>");

    m_callback = new Wrapping::WrappingCallback(this);
    connect(m_callback, &Wrapping::WrappingCallback::updated, this, &WrappingWorker::onUpdate);

    // Only the base mesh decides the scale; the scan follows it. A frame that
    // cannot be inverted is refused here rather than replaced by the identity,
    // which would hand results back in the wrong coordinates.
    Wrapping::InputCheck frame = Wrapping::checkFrame(baseVertices, baseMatrix, normalisedSize, QStringLiteral("base"));
    if (frame.ok)
        frame = Wrapping::checkMatrix(scanMatrix, QStringLiteral("scan"));
    if (!frame.ok) {
        m_error = frame.message;
        return;
    }

    const float scale = Wrapping::normalizingScale(baseVertices, baseMatrix, normalisedSize);
    QMatrix4x4 scaling;
    scaling.scale(scale);
    m_baseMatrix = scaling * baseMatrix;
    // Inverting the product would judge S^3 against an absolute threshold and
    // could take a large mesh's frame for a singular one.
    QMatrix4x4 unscaling;
    unscaling.scale(1.0f / scale);
    m_baseMatrixInverse = Wrapping::invertedMatrix(baseMatrix, nullptr) * unscaling;
    m_scanMatrix = scaling * scanMatrix;
    m_baseVertices = GeometryStack2::transformPoints(m_baseMatrix, baseVertices);
    m_scanVertices = GeometryStack2::transformPoints(m_scanMatrix, scanVertices);
    // The normals follow the scan's own matrix; the common scale does not turn them.
    m_scanNormals = scanNormals;
    GeometryStack2::transformNormalsInPlace(scanMatrix, m_scanNormals);
}

WrappingWorker::~WrappingWorker() = default;

void WrappingWorker::start()
{
    m_resultVertices.clear();
    if (m_error.isEmpty() && m_cancel.isCancelled())
        m_error = Wrapping::cancelledMessage();
    if (m_error.isEmpty()) {
        Wrapping::WrappingResult result = Wrapping::zuveBasemesh(
            m_baseVertices, m_baseTriangles, m_scanVertices, m_scanNormals, m_scanTriangles, m_basePoints, m_scanPoints,
            m_exclusionFlags, m_callback, &m_graphCallback, &m_parameters, m_cancel);
        // The solver's freed arrays are kept for its next system; after the
        // wrapping they would only hold memory. A cancelled run has handed
        // its own over to be freed after it has returned (WrappingDriver.h).
        if (!result.cancelled)
            SparseLMBackend::releaseKeptLargeBlocks();
        m_statistics = result.statistics;
        // A cancel after the fit's last check still hands back nothing.
        if (result.ok && m_cancel.isCancelled()) {
            result.ok = false;
            result.error = Wrapping::cancelledMessage();
        }
        if (result.ok) {
            m_resultVertices = result.vertices;
            GeometryStack2::transformPointsInPlace(m_baseMatrixInverse, m_resultVertices);
        } else {
            m_error = result.error;
        }
    }
    if (!m_error.isEmpty())
        emit failed(m_error);
    emit finished(m_resultVertices);
}

void WrappingWorker::onUpdate(QVector<QVector3D> vertices, QVector<QVector3D> nodes)
{
    // The fit reads the cancel before it makes a shape; one made just before
    // the cancel is dropped here.
    if (m_cancel.isCancelled())
        return;
    GeometryStack2::transformPointsInPlace(m_baseMatrixInverse, vertices);
    GeometryStack2::transformPointsInPlace(m_baseMatrixInverse, nodes);
    emit updated(vertices, nodes);
}

} // namespace Velm
