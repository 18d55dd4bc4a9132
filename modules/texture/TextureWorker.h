#pragma once
// A worker object for one texture projection, optionally followed by the
// extrapolation (20 passes, alpha 0.15): start() runs both and emits
// finished with the image (null when the projection was refused). Kept for
// tools; no flow of the application creates it: the page runs the projection
// itself on the GUI thread.
//
// Ownership: the arrays and the source texture are shared copies and the
// mask is copied; the ray tracers stay the caller's and must outlive start().
// Threads: start() runs the projection's local event loop on the calling thread; with
// extrapolation it needs the GUI thread (OpenGL). Failure: a refused
// projection or a failed extrapolation leaves the image null or unfilled;
// the message goes to the warning log.

#include "modules/texture/TextureProjection.h"

#include <QImage>
#include <QObject>

namespace VelmPlugin {

class TextureWorker : public QObject
{
    Q_OBJECT

public:
    explicit TextureWorker(const Velm::VTextureProjectionTools::ProjectionInputs& inputs, QObject* parent = nullptr);

    void setExtrapolate(bool extrapolate) { m_extrapolate = extrapolate; }
    bool extrapolate() const { return m_extrapolate; }

public slots:
    void start();

signals:
    void finished(QImage image);

private:
    Velm::VTextureProjectionTools::ProjectionInputs m_inputs;
    QVector<bool> m_mask;
    bool m_extrapolate = false;
};

} // namespace VelmPlugin
