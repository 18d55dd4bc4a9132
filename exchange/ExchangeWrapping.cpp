#include "exchange/ExchangeWrapping.h"

#include "mesh/MaskUtils.h"
#include "wrapping/WrappingWorker.h"
#include "wrapping/WrappingWorkerThread.h"

#include <QDebug>
#include <QEventLoop>

#include <memory>

QVector<char> exclusionFlags(const GeometryStack2::GeomStackTriangulated& mesh, const QVector<bool>& flaggedPolygons)
{
    QVector<char> flags(mesh.vertexCount(), 0);
    if (flaggedPolygons.size() != mesh.polygonCount()) {
        if (!flaggedPolygons.isEmpty())
            qWarning() << "The host's polygon flags do not match the base mesh: no vertex is excluded";
        return flags;
    }
    for (int k = 0; k < mesh.polygonCount(); ++k) {
        if (!flaggedPolygons[k])
            continue;
        for (int c = mesh.polygonStarts[k]; c < mesh.polygonStarts[k + 1]; ++c)
            flags[mesh.polygonVertexIndices[c]] = 1;
    }
    return flags;
}

ExchangeWrappingResult wrapWholeBasemesh(const GeometryStack2::GeomStackTriangulated& base,
                                         const GeometryStack2::GeomStackTriangulated& scan,
                                         const QVector<bool>& flaggedPolygons,
                                         const Wrapping::WrappingParameters& parameters)
{
    ExchangeWrappingResult result;
    // The part holds every polygon in order, so part polygon k is base polygon k.
    QVector<int> partToBase;
    const std::unique_ptr<GeometryStack2::GeomStackTriangulated> part(
        GeometryStack2::GeomStackTriangulated::extractSubMesh(
            base, GeometryStack2::identityIndices(base.polygonCount()), &partToBase));
    QVector<QVector3D> scanNormals = scan.normals;
    if (scanNormals.size() != scan.vertexCount())
        scanNormals = GeometryStack2::GeomStackTriangulated(scan).normals;

    auto* worker = new Velm::WrappingWorker(part->vertices, part->triangleVertexIndices, QMatrix4x4(), scan.vertices,
                                            scanNormals, QMatrix4x4(), scan.triangleVertexIndices, {}, {},
                                            exclusionFlags(*part, flaggedPolygons), parameters, 1.0f);
    QEventLoop loop;
    QVector<QVector3D> wrapped;
    QString failure;
    Velm::WrappingThreadHandlers handlers;
    handlers.finished = [&](const QVector<QVector3D>& vertices) { wrapped = vertices; };
    handlers.failed = [&](const QString& message) { failure = message; };
    handlers.done = [&] { loop.quit(); };
    Velm::startWrappingWorkerThread(worker, &loop, handlers);
    loop.exec();

    if (!failure.isEmpty()) {
        result.message = failure;
        return result;
    }
    if (wrapped.size() != part->vertexCount()) {
        result.message = QStringLiteral("no result");
        return result;
    }
    result.vertices = base.vertices;
    for (int i = 0; i < partToBase.size(); ++i)
        result.vertices[partToBase[i]] = wrapped[i];
    result.ok = true;
    return result;
}
