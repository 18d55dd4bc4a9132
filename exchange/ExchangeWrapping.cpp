/*
 * Runs one wrapping of the whole base mesh as a blocking call. The request is built from the
 * scene, a worker thread computes the part's vertices, and a local event loop waits for it. The
 * part's result is then merged into the full vertex list.
 */
#include "exchange/ExchangeWrapping.h"

#include "wrapping/WrappingRequest.h"
#include "wrapping/WrappingWorkerThread.h"

#include <QEventLoop>

ExchangeWrappingResult wrapWholeBasemesh(const GeometryStack2::GeomStackTriangulated& base,
                                         const GeometryStack2::GeomStackTriangulated& scan,
                                         const QVector<bool>& flaggedPolygons,
                                         const Wrapping::WrappingParameters& parameters)
{
    Wrapping::WrappingScene scene;
    scene.basemesh = &base;
    scene.scan = &scan;
    scene.selectedPolygons = Wrapping::allPolygons(base);
    scene.excludedPolygons = Wrapping::polygonFlagsOf(base, flaggedPolygons, "Headless wrapping");
    const Wrapping::WrappingRequest request = Wrapping::makeWrappingRequest(scene, parameters);

    // The handlers write to these locals by reference, so the function must stay in the loop until
    // done quits it.
    QEventLoop loop;
    QVector<QVector3D> wrapped;
    QString failure;
    Velm::WrappingThreadHandlers handlers;
    handlers.finished = [&](const QVector<QVector3D>& vertices) { wrapped = vertices; };
    handlers.failed = [&](const QString& message) { failure = message; };
    handlers.done = [&] { loop.quit(); };
    Velm::startWrappingWorkerThread(Wrapping::createWrappingWorker(request), &loop, handlers);
    loop.exec();

    ExchangeWrappingResult result;
    if (!failure.isEmpty()) {
        result.message = failure;
        return result;
    }
    if (!Wrapping::mergePartVertices(base.vertices, wrapped, request.part.vertexMap, result.vertices)) {
        // A failed merge hands back no vertices, only the message.
        result.vertices.clear();
        result.message = QStringLiteral("no result");
        return result;
    }
    result.ok = true;
    return result;
}
