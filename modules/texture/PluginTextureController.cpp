/*
 * Carries out the work of the texture page: it checks the meshes, projects the scan's texture onto
 * the base mesh's UV layout, extrapolates the result and opens the dialogs. Requests arrive as
 * signals of the widget; results go back through signals and the widget's error text. m_texture
 * links the steps: a successful projection or extrapolation replaces it, and a failed one leaves
 * it for the next step. The error row is shared between the standing notices and the message of
 * the latest step.
 */
#include "modules/texture/PluginTextureController.h"

#include "exchange/ImageOpacity.h"
#include "kit/PluginSettings.h"
#include "kit/PluginTextureExportDialog.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/MaskUtils.h"
#include "modules/texture/PluginTextureSettingsDialog.h"
#include "modules/texture/PluginTextureWidget.h"
#include "modules/texture/TextureInputChecks.h"
#include "modules/texture/TextureProjection.h"
#include "modules/texture/VGLTextureExtrapolator.h"
#include "services/progress/ProgressNotify.h"
#include "services/uiscale/UiScale.h"
#include "spatial/VRayTracerEmbree.h"

#include <QDebug>

#include <limits>

namespace VelmPlugin {

PluginTextureController::PluginTextureController(GeometryStack2::GeomStackTriangulated* basemesh,
                                                 GeometryStack2::GeomStackTriangulated* scan,
                                                 const QVector<bool>& flaggedPolygons, const QImage& sourceTexture,
                                                 PluginTextureWidget* widget)
    : m_widget(widget), m_basemesh(basemesh), m_scan(scan), m_flaggedPolygons(flaggedPolygons),
      m_sourceTexture(sourceTexture)
{
    // As the view does: flags for another polygon count flag nothing.
    if (!m_flaggedPolygons.isEmpty() && m_flaggedPolygons.size() != m_basemesh->polygonCount()) {
        qWarning() << "Texture page: polygon flags for" << m_flaggedPolygons.size() << "polygons, the base mesh has"
                   << m_basemesh->polygonCount() << "; no polygon is flagged";
        m_flaggedPolygons.clear();
    }
    // Until the first successful projection the texture is a small, fully transparent image and
    // not a null one. If that projection is refused, the opacity test in computeProject finds no
    // texel and extrapolation and export stay disabled.
    m_texture = QImage(16, 16, QImage::Format_ARGB32);
    m_texture.fill(QColor(255, 255, 255, 0));

    m_sourceTracer = std::make_unique<Velm::VRayTracerEmbree>(m_scan->vertices, m_scan->triangleVertexIndices, true);
    // Built from texture coordinates in place of positions, so this scene is the flat UV layout,
    // with the same triangle order as the base mesh.
    m_uvTracer = std::make_unique<Velm::VRayTracerEmbree>(m_basemesh->texCoords, m_basemesh->triangleTexCoordIndices);

    // Queued, so that the long work starts from the event loop, after the handlers of the click
    // have returned.
    connect(m_widget, &PluginTextureWidget::projectClicked, this, &PluginTextureController::computeProject,
            Qt::QueuedConnection);
    connect(m_widget, &PluginTextureWidget::extrapolateClicked, this, &PluginTextureController::computeExtrapolate,
            Qt::QueuedConnection);
    connect(m_widget, &PluginTextureWidget::openSettingsDialog, this, &PluginTextureController::onOpenSettings);
    connect(m_widget, &PluginTextureWidget::openExportDialog, this, &PluginTextureController::onOpenExport);
    connect(this, &PluginTextureController::targetSizeUpdated, m_widget, &PluginTextureWidget::targetSizeUpdated);
    connect(this, &PluginTextureController::uvOffsetChanged, m_widget, &PluginTextureWidget::setUVOffset);
    connect(this, &PluginTextureController::updateTexture, m_widget, &PluginTextureWidget::setNewTexture);
    connect(this, &PluginTextureController::projectFinished, m_widget, &PluginTextureWidget::projectFinished);
    connect(this, &PluginTextureController::transferStarted, m_widget, [this] { m_widget->setAvailable(false); });
    connect(this, &PluginTextureController::transferFinished, m_widget, [this] { m_widget->setAvailable(true); });

    std::unique_ptr<QSettings> store = openInstallationSettings();
    // The reset has to precede the read, or m_settings would start with the offsets of an earlier
    // run. The signal below reaches the widget only because the connections are already made.
    resetTextureTransferOffsets(*store);
    m_settings = readTextureTransferSettings(*store);
    emit uvOffsetChanged(m_settings.uOffset, m_settings.vOffset);

    // What would make the projection look broken is told before anything is projected.
    using namespace TextureInputChecks;
    if (scanFacing(m_scan->vertices, m_scan->triangleVertexIndices, *m_sourceTracer, m_basemesh->vertices,
                   m_basemesh->normals)
        == Facing::Inward)
        m_scanNotice = inwardScanWarning();
    // Runs after m_scanNotice is decided, because it ends in clearError(), which puts both notices
    // into the error row.
    updateUVNotice();
    connect(m_widget, &PluginContextWidget::windowShown, m_widget, &PluginContextWidget::showError);
    connect(m_widget, &PluginContextWidget::enter, m_widget, &PluginContextWidget::showError);
}

// Defined here, where VRayTracerEmbree is a complete type: the header only declares it, and the
// unique_ptr members need the full type to delete it.
PluginTextureController::~PluginTextureController() = default;

QVector<bool> PluginTextureController::triangleMask() const
{
    // Empty stands for "no restriction", which computeProject passes on as a null pointer.
    // Otherwise polygon flags become triangle flags: with polygon 1 of two flagged and triangles
    // belonging to polygons 0, 0 and 1, the mask is true, true, false.
    if (GeometryStack2::countValue(m_flaggedPolygons, true) == 0)
        return QVector<bool>();
    return GeometryStack2::gatherMask(GeometryStack2::invertMask(m_flaggedPolygons),
                                      m_basemesh->trianglePolygonIndices);
}

void PluginTextureController::showError(const QString& message)
{
    m_widget->setErrorText(message);
    m_widget->showError();
}

QString PluginTextureController::notice() const
{
    QStringList notices;
    for (const QString& text : {m_scanNotice, m_uvNotice})
        if (!text.isEmpty())
            notices << text;
    return notices.join(QLatin1Char(' '));
}

void PluginTextureController::clearError()
{
    // Clearing a step's message must not hide the notices, so the row falls back to their text and
    // is cleared only when there is none.
    const QString text = notice();
    m_widget->setErrorText(text);
    if (text.isEmpty())
        emit m_widget->clearError();
    else
        m_widget->showError();
}

void PluginTextureController::updateUVNotice()
{
    // The result depends on the offsets, so this has to run again whenever m_settings takes new
    // ones.
    m_uvNotice = TextureInputChecks::uvSquareWarning(*m_basemesh, GeometryStack2::invertMask(m_flaggedPolygons),
                                                     m_settings.uOffset, m_settings.vOffset);
    clearError();
}

void PluginTextureController::computeProject()
{
    emit transferStarted();
    const QString text = QStringLiteral("Starting texture projection...");
    notifyProgressRange(text, 0, 100);
    notifyProgressValue(text, 1);

    const QVector<bool> mask = triangleMask();
    Velm::VTextureProjectionTools::ProjectionInputs inputs;
    inputs.sourceTexCoords = m_scan->texCoords;
    inputs.sourceTexCoordIndices = m_scan->triangleTexCoordIndices;
    inputs.sourceTexture = m_sourceTexture;
    inputs.sourceTracer = m_sourceTracer.get();
    inputs.targetVertices = m_basemesh->vertices;
    inputs.targetNormals = m_basemesh->normals;
    inputs.targetTriangles = m_basemesh->triangleVertexIndices;
    inputs.outputSize = QSize(m_settings.width, m_settings.height);
    inputs.uvTracer = m_uvTracer.get();
    // With the limit off, the largest float serves as the distance, so the stored distance has no
    // effect.
    inputs.maxDistance = m_settings.limitDistance ? m_settings.distance : std::numeric_limits<float>::max();
    inputs.uOffset = m_settings.uOffset;
    inputs.vOffset = m_settings.vOffset;
    // Points at the local mask, which therefore has to live until projectTexture returns.
    inputs.triangleMask = mask.isEmpty() ? nullptr : &mask;
    inputs.tileSize = QSize(128, 128);
    // Each run gets a fresh token; a token cancelled during an earlier run would otherwise still
    // count for this one. The member is kept so that cancelWork() can reach the run while
    // projectTexture waits.
    m_projectionCancel = Velm::CancelToken();
    inputs.cancel = m_projectionCancel;
    const Velm::VTextureProjectionTools::ProjectionResult result =
        Velm::VTextureProjectionTools::projectTexture(inputs);

    // After a refusal the kept texture decides what can be done with it.
    if (result.ok)
        m_texture = result.image;
    // Tested on m_texture and not on the result: after a refusal or a cancel, an earlier texture
    // with opaque texels keeps extrapolation and export enabled.
    const bool hasTexel = !isFullyTransparent(m_texture);
    if (result.ok) {
        // Comes before the message about an empty projection, since clearError() sets the row's
        // text anew and would overwrite it.
        clearError();
        // A texture without a texel would otherwise be refused only at export, without a reason.
        if (!hasTexel)
            showError(TextureInputChecks::emptyProjectionMessage(
                *m_basemesh, GeometryStack2::invertMask(m_flaggedPolygons), m_settings.uOffset, m_settings.vOffset,
                m_settings.limitDistance));
        // A deep copy, so receivers share no pixel data with m_texture.
        emit updateTexture(m_texture.copy());
        emit targetSizeUpdated(m_texture.size());
    } else if (!result.cancelled) {
        notifyProgressFinished();
        showError(result.message);
    }
    emit transferFinished();
    emit projectFinished(hasTexel);
}

void PluginTextureController::cancelWork()
{
    // A cancel while nothing runs marks a token that the next computeProject replaces, so it does
    // not carry over.
    m_projectionCancel.cancel();
}

void PluginTextureController::computeExtrapolate()
{
    emit transferStarted();
    const QString text = QStringLiteral("Starting texture extrapolation...");
    notifyProgressRange(text, 0, 100);
    notifyProgressValue(text, 1);

    bool failed = false;
    QString message;
    QImage filled;
    {
        // The block ends the extrapolator's life before the page is updated, so its message is
        // fetched inside.
        Velm::VGLTextureExtrapolator extrapolator(20, 0.15f);
        filled = extrapolator.extrapolate(m_texture.copy(), &failed);
        message = extrapolator.errorMessage();
    }
    // A null image counts as a failure even when the flag is not set, which keeps m_texture from
    // ever becoming null here.
    if (!failed && !filled.isNull()) {
        m_texture = filled;
        clearError();
        emit updateTexture(m_texture.copy());
    } else {
        showError(message.isEmpty() ? QStringLiteral("The texture extrapolation failed.") : message);
    }
    emit transferFinished();
    notifyProgressFinished();
}

void PluginTextureController::onOpenSettings(QPoint dialogPos)
{
    PluginTextureSettingsDialog dialog(m_widget->styleSheet());
    dialog.move(dialogPos + QPoint(dpiScale(2), dpiScale(2)));
    dialog.setTitle(QStringLiteral("Output Image Settings"));
    // Offset edits reach the page at once as a preview, while m_settings changes only on accept.
    // The lambda may hold the dialog by reference because exec() returns before the dialog goes
    // out of scope.
    connect(&dialog, &PluginTextureSettingsDialog::offsetUpdate, this, &PluginTextureController::uvOffsetChanged);
    dialog.applyOnAccept(this, [this, &dialog] {
        m_settings = dialog.settings();
        emit uvOffsetChanged(m_settings.uOffset, m_settings.vOffset);
        updateUVNotice();
    });
    dialog.exec();
}

void PluginTextureController::onOpenExport(QPoint dialogPos)
{
    PluginTextureExportDialog dialog(m_widget->styleSheet());
    dialog.move(dialogPos + QPoint(dpiScale(2), dpiScale(2)));
    dialog.setImage(m_texture.copy());
    dialog.setTitle(QStringLiteral("Export Texture"));
    dialog.exec();
}

} // namespace VelmPlugin
