// Wrapping of the whole base mesh onto the scan without a window, as the wrapping page
// runs it for one component covering every polygon, without point pairs or alignment:
// the request and the worker are the page's (wrapping/WrappingRequest.h), the worker
// runs on a thread of its own while the caller's event loop turns, and the result comes
// back in the numbering of geometry(0).
//
// The host's flagged polygons exclude their vertices from moving. Blocks the calling
// thread (the GUI thread of a headless tool) in a local event loop until the worker is
// done. Failure is a value: ok false with the worker's message.
#pragma once

#include "mesh/GeomStackTriangulated.h"
#include "wrapping/WrappingParameters.h"

#include <QString>
#include <QVector3D>
#include <QVector>

struct ExchangeWrappingResult
{
    bool ok = false;
    QString message;
    // One per vertex of the base mesh; those no polygon uses keep their position.
    QVector<QVector3D> vertices;
};

// flaggedPolygons holds one flag per base polygon; other lengths exclude nothing (logged).
ExchangeWrappingResult wrapWholeBasemesh(const GeometryStack2::GeomStackTriangulated& base,
                                         const GeometryStack2::GeomStackTriangulated& scan,
                                         const QVector<bool>& flaggedPolygons,
                                         const Wrapping::WrappingParameters& parameters);
