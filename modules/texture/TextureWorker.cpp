/*
 * Runs one texture projection on stored inputs and hands the image out through a signal, after an
 * optional fill of texels that are not opaque. Each path through the run emits that signal once,
 * so a receiver can treat it as the end of the work.
 */
#include "modules/texture/TextureWorker.h"

#include "modules/texture/VGLTextureExtrapolator.h"

#include <QDebug>

namespace VelmPlugin {

TextureWorker::TextureWorker(const Velm::VTextureProjectionTools::ProjectionInputs& inputs, QObject* parent)
    : QObject(parent), m_inputs(inputs)
{
    // The worker keeps its own copy of the mask, so the caller's may go.
    if (inputs.triangleMask) {
        m_mask = *inputs.triangleMask;
        m_inputs.triangleMask = &m_mask;
    }
}

void TextureWorker::start()
{
    const Velm::VTextureProjectionTools::ProjectionResult result =
        Velm::VTextureProjectionTools::projectTexture(m_inputs);
    if (!result.ok) {
        qWarning().noquote() << result.message;
        emit finished(QImage());
        return;
    }
    QImage image = result.image;
    if (m_extrapolate) {
        Velm::VGLTextureExtrapolator extrapolator(20, 0.15f);
        bool failed = false;
        const QImage filled = extrapolator.extrapolate(image, &failed);
        // A failed fill is only logged; the projected image then goes out as it was.
        if (failed)
            qWarning().noquote() << extrapolator.errorMessage();
        else
            image = filled;
    }
    emit finished(image);
}

} // namespace VelmPlugin
