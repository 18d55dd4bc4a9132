/*
 * Adds mesh picking to the 3D navigation. Each press casts a ray to choose the rotation centre
 * and, with the button and modifiers, the mode; if that leaves the mode unchanged, the base class
 * looks up its bindings. Moves pick again to report hover points before the base class steps the
 * camera, and Shift or Alt can switch the mode during a drag. The ray tracer works on model-space
 * vertices and is built and refitted on demand through rayTracer(), while a transformed copy of
 * the vertices supplies the rotation centre.
 */
#include "gl/VContextNavigation2WithGeom.h"

#include "gl/VCamera3D.h"
#include "mesh/MeshGeometry.h"
#include "services/uiscale/PluginCursor.h"
#include "spatial/VRayTracerEmbree.h"
#include "spatial/VSymmetryPoints.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QtDebug>

namespace Velm {

VContextNavigation2WithGeom::VContextNavigation2WithGeom(QWidget* viewportWidget, VCamera3D* camera,
                                                         const QVector<QVector3D>& vertices,
                                                         const QVector<int>& triangles, const QMatrix4x4& modelMatrix,
                                                         QObject* parent)
    : VContextNavigation2(viewportWidget, camera, parent), m_vertices(vertices), m_triangles(triangles),
      m_modelMatrix(modelMatrix)
{
    // Without tracking, Qt sends moves only while a button is held, and the idle hover points
    // would never be reported.
    viewportWidget->setAttribute(Qt::WA_MouseTracking);
    m_transformedVertices = GeometryStack2::transformPoints(m_modelMatrix, m_vertices);
    // With the centre on the pivot, a turn leaves the pivot where it is until a pan or a pick
    // separates the two.
    setRotationCenter(camera->pivot());
    viewportWidget->setFocusPolicy(Qt::StrongFocus);
}

VContextNavigation2WithGeom::~VContextNavigation2WithGeom()
{
    // The symmetry object was given the tracer's pointer, so it goes first.
    delete m_symmetry;
    delete m_rayTracer;
}

// Triangle indices refer to these vertices, so the count must stay the same.
bool VContextNavigation2WithGeom::setVertices(const QVector<QVector3D>& vertices)
{
    if (vertices.size() != m_vertices.size()) {
        qWarning() << "Picking: refused" << vertices.size() << "vertices for a mesh of" << m_vertices.size();
        return false;
    }
    m_vertices = vertices;
    m_transformedVertices = GeometryStack2::transformPoints(m_modelMatrix, m_vertices);
    // A wrap's preview changes the vertices many times a second; the tracer
    // refits when it is next asked for, unless the symmetry casts through it.
    m_tracerBehind = m_rayTracer != nullptr;
    // The symmetry object holds the tracer directly and does not pass through rayTracer(), so the
    // refit is done for it here.
    if (m_symmetry)
        rayTracer();
    return true;
}

// Builds the tracer on the first call and refits it if the vertices have changed since. It is
// const so that pick() can use it, which is why its state is mutable. A tracer that failed to
// build is kept and returned, so the warning appears once.
VRayTracerEmbree* VContextNavigation2WithGeom::rayTracer() const
{
    if (!m_rayTracer) {
        m_rayTracer = new VRayTracerEmbree(m_vertices, m_triangles, false);
        if (!m_rayTracer->isValid())
            qWarning() << "Picking is off for this view:" << m_rayTracer->errorMessage();
        if (!m_triangleMask.isEmpty())
            m_rayTracer->setTriangleMask(m_triangleMask);
    } else if (m_tracerBehind) {
        m_rayTracer->updateVertices(m_vertices);
    }
    m_tracerBehind = false;
    return m_rayTracer;
}

// The tracer needs no update: its vertices stay in model space and the matrix is handed over with
// each pick.
void VContextNavigation2WithGeom::setTransform(const QMatrix4x4& modelMatrix)
{
    m_modelMatrix = modelMatrix;
    m_transformedVertices = GeometryStack2::transformPoints(m_modelMatrix, m_vertices);
}

// An empty mask is accepted without a size check. If no tracer exists yet, the mask is only
// stored, and rayTracer() applies it when building.
bool VContextNavigation2WithGeom::setTriangleMask(const QVector<bool>& mask)
{
    if (!mask.isEmpty() && mask.size() != m_triangles.size() / 3) {
        qWarning() << "Picking: refused a mask of" << mask.size() << "flags for" << m_triangles.size() / 3
                   << "triangles";
        return false;
    }
    m_triangleMask = mask;
    if (m_rayTracer)
        m_rayTracer->setTriangleMask(mask);
    return true;
}

// Later calls do nothing, even with other data. The first one builds the tracer if no pick has
// done so.
void VContextNavigation2WithGeom::initSymmetry(const VCompressedRows<int>& vertexPolygons,
                                               GeometryStack2::GeomStackTriangulated* mesh)
{
    if (m_symmetry)
        return;
    m_symmetry = new VSymmetryPoints(vertexPolygons, mesh, rayTracer());
    connect(m_symmetry, &VSymmetryPoints::symmDetectState, this, &VContextNavigation2WithGeom::symmDetectState);
    connect(m_symmetry, &VSymmetryPoints::symmDetectStarted, this, &VContextNavigation2WithGeom::symmDetectStarted);
    connect(m_symmetry, &VSymmetryPoints::symmDetectFinished, this, &VContextNavigation2WithGeom::symmDetectFinished);
}

void VContextNavigation2WithGeom::detectSymmetry(int mode)
{
    if (!m_symmetry) {
        emit symmDetectState(3);
        return;
    }
    m_symmetry->setMode(mode);
}

void VContextNavigation2WithGeom::setSymmetryAxis(int axis)
{
    if (m_symmetry)
        m_symmetry->setAxis(axis);
}

bool VContextNavigation2WithGeom::pick(const QPoint& cursor, VPointOnTriangle* hit) const
{
    return pickPointOnTriangle(cursor, m_modelMatrix, rayTracer(), m_camera, viewportSize(), hit);
}

// The drag's start is recorded here as well, because the base handler is skipped when the mode
// changes.
void VContextNavigation2WithGeom::onMousePress(QMouseEvent* event)
{
    const QPoint cursor = eventCursor(event);
    const int modifiers = int(event->modifiers());
    const int buttons = int(event->buttons());
    m_lastCursor = cursor;
    m_buttonHeld = true;
    m_pressMissedSurface = true;
    const int modeBefore = m_mode;
    m_pressedWithoutModifiers = modifiers == Qt::NoModifier;
    m_lastNdc = ndcOf(cursor);
    m_pressPixel = cursor;
    m_pressRotation = m_workingRotation;

    VPointOnTriangle hit;
    if (pick(cursor, &hit)) {
        // The transformed vertices are used because the centre must be in the same space as the
        // camera's pivot; the hover points below use model coordinates.
        setRotationCenter(hit.position(m_transformedVertices, m_triangles));
        m_pressMissedSurface = false;
    }
    if (m_pressMissedSurface && buttons == Qt::LeftButton) {
        if (modifiers == Qt::NoModifier)
            setMode(ModeOrbit, true);
        else if (modifiers == Qt::AltModifier)
            setMode(ModePan, true);
    }
    // Needs Shift alone, but works with any button, on or off the mesh.
    if (m_mode != ModePan && m_mode != ModeZoom && modifiers == Qt::ShiftModifier)
        setMode(ModeOrbitSnap, true);
    // Going on to the base class after a change could let its table replace the mode just chosen.
    // A plain right press leaves the mode alone here and gets its orbit there.
    if (m_mode == modeBefore)
        VContextNavigation2::onMousePress(event);
}

void VContextNavigation2WithGeom::onMouseMove(QMouseEvent* event)
{
    const QPoint cursor = eventCursor(event);
    VPointOnTriangle hit;
    const bool onSurface = pick(cursor, &hit);
    QVector<QVector3D> points;
    if (m_mode == ModeIdle) {
        if (onSurface) {
            points << hit.position(m_vertices, m_triangles);
            VPointOnTriangle twin;
            if (m_symmetry && m_symmetry->findSymmetricPoint(hit, twin))
                points << twin.position(m_vertices, m_triangles);
        } else if (viewportWidget()) {
            viewportWidget()->setCursor(pluginCursor(PluginCursorRotate));
        }
    }
    // Sent on every move, even with no points, so that receivers can drop a marker they showed
    // before.
    emit sendPointsOverSurface(points);
    m_lastCursor = cursor;
    VContextNavigation2::onMouseMove(event);
}

void VContextNavigation2WithGeom::onMouseRelease(QMouseEvent*)
{
    m_buttonHeld = false;
    finishMovement();
}

void VContextNavigation2WithGeom::onLeave(QEvent*)
{
    m_buttonHeld = false;
    finishMovement();
}

// Shift starts snapping in the middle of a drag. Key events carry no cursor, so the last one seen
// is used to show the snap at once. When snapping is already on, as with key repeat, setMode
// returns false and the key goes to the base class.
void VContextNavigation2WithGeom::onKeyPress(QKeyEvent* event)
{
    if (m_buttonHeld && m_mode != ModePan && m_mode != ModeZoom && event->key() == Qt::Key_Shift) {
        if (setMode(ModeOrbitSnap, true)) {
            rotateStep(m_lastCursor);
            return;
        }
    }
    VContextNavigation2::onKeyPress(event);
}

void VContextNavigation2WithGeom::onKeyRelease(QKeyEvent* event)
{
    if (m_mode == ModeOrbitSnap && event->key() == Qt::Key_Shift) {
        // A drag begun without modifiers goes on as an orbit, one begun with Shift as a roll. The
        // mode is changed before the step, so the arcball no longer snaps and the view leaves the
        // snapped orientation at once.
        setMode(!m_buttonHeld || m_pressedWithoutModifiers ? ModeOrbit : ModeRoll, true);
        rotateStep(m_lastCursor);
        return;
    }
    if (m_mode == ModePan && m_pressMissedSurface && event->key() == Qt::Key_Alt) {
        // The last cursor position is kept, so the zoom starts from where the pan stopped, without
        // a jump.
        setMode(ModeZoom, true);
        return;
    }
    event->ignore();
}

} // namespace Velm
