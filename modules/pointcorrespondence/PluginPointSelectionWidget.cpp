/*
 * Keeps the point list in the picking context, the markers and numbers drawn over the mesh, and
 * the committed list m_points in step for one mesh. User edits arrive as signals of the picking
 * context and pass through showList(), which redraws and reports them but leaves m_points alone;
 * only setPoints() writes it. During a drag the moved point is drawn by a marker of its own, and
 * finish or cancel rebuilds the full display. Symmetry requests go to the picking context, after a
 * question for large meshes, and a declined or failed search ends in symmetryReset.
 */
#include "modules/pointcorrespondence/PluginPointSelectionWidget.h"

#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "gl/VGLFontGlyphs.h"
#include "gl/VGLGlyphAtlas.h"
#include "gl/VGLLabels.h"
#include "gl/VGLPoints.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "kit/PageView.h"
#include "kit/PluginSettings.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/MeshComponents.h"
#include "modules/pointcorrespondence/VContextSelectPointOnTriangle2ZBrush.h"
#include "spatial/VSymmetryPoints.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initPointMarkerResources()
{
    Q_INIT_RESOURCE(PointMarkers);
}

namespace VelmPlugin {

namespace {

const char* const kShowSymmetryWarningKey = "showSymmetryWarning";
// Above this many vertices a topological symmetry search is asked about first.
constexpr int kSymmetryQuestionVertexCount = 100000;

// Registers the resources before the first lookup; a path that cannot be loaded gives a null
// QImage.
QImage markerImage(const char* path)
{
    initPointMarkerResources();
    return QImage(QString::fromLatin1(path));
}

} // namespace

PluginPointSelectionWidget::PluginPointSelectionWidget(GeometryStack2::GeomStackTriangulated* mesh,
                                                       Velm::VGLSharedGeometry* sharedGeometry, QOpenGLContext* context,
                                                       QSurface* surface,
                                                       const Velm::HGLViewportFactory& viewportFactory,
                                                       const Velm::VCamera3D& camera, const QMatrix4x4& modelMatrix,
                                                       int side, QWidget* parent)
    : QWidget(parent), m_context(context), m_surface(surface), m_vertexCount(mesh->vertices.size()), m_mesh(mesh),
      m_modelMatrix(modelMatrix)
{
    // Each side moves a copy of the camera, so the views start alike and stay independent unless
    // the page copies the state across.
    m_camera = new Velm::VCamera3D(camera);
    m_viewport = viewportFactory.create(m_camera);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_viewport, 1);
    auto* below = new QVBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(below);

    m_pickingContext = new Velm::VContextSelectPointOnTriangle2ZBrush(mesh->vertices, mesh->triangleVertexIndices,
                                                                      m_modelMatrix, m_viewport, m_camera);
    m_pickingContext->initSymmetry(
        GeometryStack2::buildVertexPolygons(mesh->polygonVertexIndices, mesh->polygonStarts, m_vertexCount), mesh);

    m_showSymmetryWarning = readBool(*openInstallationSettings(), QLatin1String(kShowSymmetryWarningKey), true);
    // Must be set before onFitToView() at the end of the constructor, which frames this box.
    m_boundingBox = Velm::VBoundingBox(mesh->vertices, m_modelMatrix);

    using Context = Velm::VContextSelectPointOnTriangle2ZBrush;
    connect(m_pickingContext, &Context::pointsChanged, this, &PluginPointSelectionWidget::onContextPointChange);
    connect(m_pickingContext, &Context::cameraMoved, this, &PluginPointSelectionWidget::cameraMoved);
    connect(m_pickingContext, &Context::pointMoveStarted, this, &PluginPointSelectionWidget::onContextPointMoveStart);
    connect(m_pickingContext, &Context::pointMoved, this, &PluginPointSelectionWidget::onContextPointMove);
    connect(m_pickingContext, &Context::pointMoveFinished, this, &PluginPointSelectionWidget::onContextPointMoveFinish);
    connect(m_pickingContext, &Context::pointMoveCanceled, this, &PluginPointSelectionWidget::onContextPointMoveCancel);
    connect(m_pickingContext, &Context::sendPointsOverSurface, this,
            &PluginPointSelectionWidget::onContextMoveOverSurface);
    connect(m_pickingContext, &Context::pointMoveHovered, this, &PluginPointSelectionWidget::onHideMouseMove);
    connect(m_pickingContext, &Context::symmDetectState, this, &PluginPointSelectionWidget::onSymmetryStateChange);
    // Slots run in the order of connection: at the start the outside hears of the detection before
    // input is switched off, and at the end input is on again before symmDetectFinished is passed
    // on.
    connect(m_pickingContext, &Context::symmDetectStarted, this, &PluginPointSelectionWidget::symmDetectStarted);
    connect(m_pickingContext, &Context::symmDetectStarted, this, &PluginPointSelectionWidget::onDisableContext);
    connect(m_pickingContext, &Context::symmDetectFinished, this, &PluginPointSelectionWidget::onEnableContext);
    connect(m_pickingContext, &Context::symmDetectFinished, this, &PluginPointSelectionWidget::symmDetectFinished);
    // The page emits these two signals on the view from outside; connecting them to the view's own
    // slots turns each into a call here.
    connect(this, &PluginPointSelectionWidget::symmetryModeChanged, this,
            &PluginPointSelectionWidget::onSymmetryModeChange);
    connect(this, &PluginPointSelectionWidget::symmetryAxisChanged, this,
            &PluginPointSelectionWidget::onSymmetryAxisChange);

    // The mesh display, the markers and the glyph atlas below are GL objects, so the context must
    // be current before the first is created.
    makeContextCurrent();
    Velm::VGLSharedContext* shared = viewportFactory.sharedContext();
    m_geom = new Velm::HGLGeom(sharedGeometry, shared);
    if (sharedGeometry->hasTexture())
        m_geom->setLightingEnabled(false);
    // Uses the constructor argument, since the "side" property is set only after construction and
    // would still read as 0.
    if (side == 1)
        m_geom->setColor(QColor(220, 220, 220, 255));
    m_viewport->addGeom(m_geom);

    const QImage defaultImage = markerImage(":/HGLPoints/Images/PointDefault.png");
    const QImage pressedImage = markerImage(":/HGLPoints/Images/PointPressed.png");
    // Each marker set holds a single image, which is why the index lists given to setPoints() in
    // this code are filled with 0.
    m_pointMarkers = new Velm::VGLPoints({defaultImage}, true);
    m_moveMarker = new Velm::VGLPoints({pressedImage}, true);
    m_moveMarker->setVisible(false);
    m_pointMarkers->setModelMatrix(m_modelMatrix);
    m_moveMarker->setModelMatrix(m_modelMatrix);

    // The labels are point numbers, so printable ASCII covers the characters they need.
    QFont font(QStringLiteral("Arial"), 10, QFont::Bold, false);
    const Velm::VGLFontGlyphs glyphs(font, Velm::printableAsciiCharacters(), 10);
    m_atlas = new Velm::VGLGlyphAtlas(glyphs, 2, Qt::white, Qt::black);
    m_labels = new Velm::VGLLabels(m_atlas, {}, true);
    m_labels->setOffset(QPoint(5, 0));
    m_labels->setModelMatrix(m_modelMatrix);

    m_hoverMarkers = new Velm::VGLPoints({pressedImage}, true);
    m_hoverMarkers->setModelMatrix(m_modelMatrix);
    m_hoverMarkers->setVisible(false);

    // The destructor has to pass the same second argument to removeObject(): 1 for the hover
    // markers, 0 for the others.
    m_viewport->addObject(m_hoverMarkers, 1);
    m_viewport->addObject(m_labels, 0);
    m_viewport->addObject(m_moveMarker, 0);
    m_viewport->addObject(m_pointMarkers, 0);

    // Comes last because it needs the viewport, the picking context and the box.
    onFitToView();
}

// Everything drawn is taken out of the viewport before it is deleted, so the viewport keeps no
// pointer to a dead object. The labels go before the atlas they were built with, and the picking
// context, viewport and camera go last.
PluginPointSelectionWidget::~PluginPointSelectionWidget()
{
    makeContextCurrent();
    m_viewport->removeGeom(m_geom);
    m_viewport->removeObject(m_pointMarkers, 0);
    m_viewport->removeObject(m_moveMarker, 0);
    m_viewport->removeObject(m_labels, 0);
    m_viewport->removeObject(m_hoverMarkers, 1);
    delete m_geom;
    delete m_pointMarkers;
    delete m_moveMarker;
    delete m_hoverMarkers;
    delete m_labels;
    delete m_atlas;
    PageView::deleteView(m_pickingContext, m_viewport, m_camera);
}

// Does nothing when the context or the surface is null.
void PluginPointSelectionWidget::makeContextCurrent()
{
    if (m_context && m_surface)
        m_context->makeCurrent(m_surface);
}

int PluginPointSelectionWidget::sideProperty() const
{
    return property("side").toInt();
}

// Hides QWidget::update(), which is not virtual: a call through a QWidget pointer would not reach
// the viewport this way.
void PluginPointSelectionWidget::update()
{
    m_viewport->update();
}

void PluginPointSelectionWidget::setHintText(const QString& text)
{
    m_viewport->setStatusTip(text);
}

void PluginPointSelectionWidget::setPolygonSelection(const QVector<bool>& polygonSelection)
{
    // On refusal the frame, the camera and the picture stay as they were.
    if (!m_geom->setPolygonSelection(polygonSelection))
        return;
    // Framed is what is drawn: the hidden components would push the shown one
    // off-centre. With nothing shown the whole mesh stays the frame.
    const Velm::VBoundingBox shown =
        PageView::shownPolygonsBox(*m_mesh, m_mesh->vertices, polygonSelection, m_modelMatrix);
    const Velm::VBoundingBox box = shown.isEmpty() ? Velm::VBoundingBox(m_mesh->vertices, m_modelMatrix) : shown;
    // An equal box leaves the camera where the user put it. A changed box is framed at once or,
    // while hidden, marked as pending; two changes while hidden lead to one fit, on the last box.
    if (box != m_boundingBox) {
        m_boundingBox = box;
        m_framingPending = !isVisible();
        if (!m_framingPending)
            onFitToView();
    }
    update();
}

// Fits only when a change of the box is waiting, so other shows keep the user's camera.
void PluginPointSelectionWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_framingPending)
        return;
    m_framingPending = false;
    onFitToView();
}

void PluginPointSelectionWidget::setTriangleMask(const QVector<bool>& triangleMask)
{
    m_pickingContext->setTriangleMask(triangleMask);
}

void PluginPointSelectionWidget::showList(const QVector<Velm::VPointOnTriangle>& list)
{
    makeContextCurrent();
    {
        // Without the blocker, a pointsChanged sent by the picking context would come back through
        // onContextPointChange() and enter showList() again.
        const QSignalBlocker blocker(m_pickingContext);
        m_pickingContext->setPoints(list);
    }
    // Asked for after setPoints(), so the positions belong to the new list.
    const QVector<QVector3D> positions = m_pickingContext->pointPositions();
    m_pointMarkers->setPoints(positions, QVector<int>(positions.size(), 0));
    m_labels->clear();
    m_labels->setLabels(Velm::numberedLabels(positions, Qt::white));
    // Carries the proposed list; m_points is still the committed one at this moment.
    emit pointsChanged(list);
}

// Blocking this view's signals silences the report at the end of showList(). Otherwise a list
// written by a command would be reported as a new edit and ask for another command.
void PluginPointSelectionWidget::setPoints(const QVector<Velm::VPointOnTriangle>& points)
{
    {
        const QSignalBlocker blocker(this);
        showList(points);
        m_points = points;
    }
    update();
}

void PluginPointSelectionWidget::onContextPointChange()
{
    showList(m_pickingContext->points());
    update();
}

// Takes the dragged point and its symmetric partner out of the normal markers and shows the
// dragged one with m_moveMarker. An index outside the list changes nothing. A negative
// pointIndSymm means there is no partner to leave out.
void PluginPointSelectionWidget::onContextPointMoveStart(int pointInd, int pointIndSymm)
{
    makeContextCurrent();
    QVector<QVector3D> positions = m_pickingContext->pointPositions();
    if (pointInd < 0 || pointInd >= positions.size())
        return;
    m_moveMarker->setVisible(true);
    m_moveMarker->setPoints({positions[pointInd]}, {0});

    QVector<Velm::VGLLabel> labels;
    QVector<QVector3D> remaining;
    // Labels keep the index in the full list, not in the shortened one: with four points, dragging
    // 1 with partner 3 leaves the labels 0 and 2.
    for (int i = 0; i < positions.size(); ++i) {
        if (i == pointInd || (pointIndSymm >= 0 && i == pointIndSymm))
            continue;
        remaining.append(positions[i]);
        labels.append(Velm::VGLLabel(positions[i], QString::number(i), Qt::white));
    }
    m_labels->setLabels(labels);
    m_pointMarkers->setPoints(remaining, QVector<int>(remaining.size(), 0));
    update();
}

void PluginPointSelectionWidget::onContextPointMove(int, Velm::VPointOnTriangle point)
{
    makeContextCurrent();
    // Off the surface the marker hides; there is no position to ask for.
    const bool onSurface = point.triangleIndex != -1;
    m_moveMarker->setVisible(onSurface);
    if (onSurface) {
        // The emit returns the answer of the connected slot, so the connection must be direct; a
        // queued one could not return a value.
        const QVector3D position = emit pointInWorldSpace(point);
        m_moveMarker->setPoints({position}, {0});
    }
    update();
}

// Puts the dropped point into a copy of the picking context's list and sends it through
// showList(), which writes it back, restores the markers hidden by the drag and reports the edit.
// An index outside the list skips the replacement only.
void PluginPointSelectionWidget::onContextPointMoveFinish(int pointInd, Velm::VPointOnTriangle point)
{
    makeContextCurrent();
    m_moveMarker->clear();
    m_moveMarker->setVisible(false);
    QVector<Velm::VPointOnTriangle> list = m_pickingContext->points();
    if (pointInd >= 0 && pointInd < list.size())
        list[pointInd] = point;
    showList(list);
    update();
}

// The list has not changed, so showList() runs with signals blocked: it brings back the markers
// and labels hidden at the start of the drag without reporting an edit.
void PluginPointSelectionWidget::onContextPointMoveCancel(int)
{
    makeContextCurrent();
    m_moveMarker->clear();
    m_moveMarker->setVisible(false);
    {
        const QSignalBlocker blocker(this);
        showList(m_pickingContext->points());
    }
    update();
}

// Hover markers need both a position to show and m_hoverHidden unset; otherwise they are hidden
// and their points are not updated.
void PluginPointSelectionWidget::onContextMoveOverSurface(QVector<QVector3D> pointsOverSurface)
{
    makeContextCurrent();
    const bool visible = !pointsOverSurface.isEmpty() && !m_hoverHidden;
    m_hoverMarkers->setVisible(visible);
    if (visible)
        m_hoverMarkers->setPoints(pointsOverSurface, QVector<int>(pointsOverSurface.size(), 0));
    update();
}

void PluginPointSelectionWidget::onHideMouseMove(bool isHidden)
{
    // A repeated state returns early and costs no redraw.
    if (isHidden == m_hoverHidden)
        return;
    m_hoverHidden = isHidden;
    m_hoverMarkers->setVisible(!isHidden);
    update();
}

// Emits cameraMoved itself, so that the page can copy a fit to the other view just like a camera
// move by hand.
void PluginPointSelectionWidget::onFitToView()
{
    PageView::fitToBox(m_camera, m_viewport, m_pickingContext, m_boundingBox);
    update();
    emit cameraMoved();
}

void PluginPointSelectionWidget::onVisualParamsChange(PluginGLVisualParams params, int side)
{
    if (side != 0 && side != 1)
        return;
    if (side == 0)
        PageView::applyBaseParams(m_geom, params);
    else
        PageView::applyScanParams(m_geom, params);
    update();
}

// The attribute keeps mouse events from this widget and its children, the viewport included, while
// the detection runs. onEnableContext() undoes both steps on symmDetectFinished, so each start
// needs its finish.
void PluginPointSelectionWidget::onDisableContext()
{
    m_pickingContext->setEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void PluginPointSelectionWidget::onEnableContext()
{
    m_pickingContext->setEnabled(true);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void PluginPointSelectionWidget::onSymmetryAxisChange(int symmetryAxis)
{
    m_pickingContext->setSymmetryAxis(symmetryAxis);
}

void PluginPointSelectionWidget::handModeToContext(int mode)
{
    m_pickingContext->detectSymmetry(mode);
}

// Asks first only when three things hold: mode 2, the warning still on, and more than
// kSymmetryQuestionVertexCount vertices. A mesh of exactly 100000 vertices goes straight through,
// one of 100001 is asked about.
void PluginPointSelectionWidget::onSymmetryModeChange(int symmetryMode)
{
    // Stored before the detection can start, because onSymmetryStateChange() reads it.
    m_symmetryMode = symmetryMode;
    if (m_vertexCount <= kSymmetryQuestionVertexCount || !m_showSymmetryWarning || symmetryMode != 2) {
        handModeToContext(symmetryMode);
        return;
    }
    const QString informative = tr("Otherwise, the computation will take a very long time trying to find symmetry.");
    qInfo().noquote() << informative;
    QMessageBox box(this);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Symmetry computation"));
    box.setText(tr("Please only continue if you know in advance that the topology of the model is symmetrical."));
    box.setInformativeText(informative + QLatin1Char('\n'));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(tr("Continue"));
    // Pressing Enter at once therefore cancels instead of starting the long search.
    box.setDefaultButton(QMessageBox::Cancel);
    auto* dontShow = new QCheckBox(tr("Don't show again"));
    // The warning is on whenever this point is reached, so the box starts unchecked.
    dontShow->setChecked(!m_showSymmetryWarning);
    box.setCheckBox(dontShow);
    // Saved the moment the box is toggled, so the choice holds even if the question is then
    // cancelled.
    connect(dontShow, &QCheckBox::toggled, this, [this](bool checked) {
        m_showSymmetryWarning = !checked;
        std::unique_ptr<QSettings> settings = openInstallationSettings();
        settings->setValue(QLatin1String(kShowSymmetryWarningKey), m_showSymmetryWarning);
        settings->sync();
    });
    // Closing the dialog or pressing Escape counts as Cancel and takes the reset path too.
    if (box.exec() == QMessageBox::Ok)
        handModeToContext(symmetryMode);
    else
        emit symmetryReset(sideProperty());
}

// Clears the warning flag in memory only; the stored setting is untouched, so a view created later
// reads its own value again. Success ends quietly, while the other states show a message and then
// emit symmetryReset.
void PluginPointSelectionWidget::onSymmetryStateChange(int state)
{
    // One question per side and run: a detection has been asked for already.
    if (m_symmetryMode == 2)
        m_showSymmetryWarning = false;
    QString message;
    switch (state) {
    case Velm::SymmetryDetectOk:
        return;
    case Velm::SymmetryDetectNotFound:
        message = tr("Topological symmetry has not been detected.");
        break;
    case Velm::SymmetryDetectOddPolygonCount:
        message = tr("Mesh is composed of uneven number of polygons.\nTopology-based symmetry cannot be established.");
        break;
    default:
        qDebug() << "Data for symmetry is not set.";
        break;
    }
    QMessageBox box(this);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(tr("Symmetry computation"));
    box.setInformativeText(message + QLatin1Char('\n'));
    box.exec();
    // Sent after the message has been closed, since exec() blocks until then.
    emit symmetryReset(sideProperty());
}

} // namespace VelmPlugin
