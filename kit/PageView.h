#pragma once
// What every page's 3D view does alike, whether the view is a page
// (PluginContextWidget::createView and its partners) or one side of a page (the
// point-selection views): framing the camera on what the view draws, giving a
// mesh display the View menu's switches, and freeing the view's parts in the one
// order that is safe.
//
// Ownership: deleteView deletes what it is given; the others change the objects
// they are given only. Threads: GUI thread.

#include <QVector3D>
#include <QVector>

class PluginGLVisualParams;
class QMatrix4x4;
class QWidget;

namespace GeometryStack2 {
class GeomStack;
}

namespace Velm {
class HGLGeom;
class VBoundingBox;
class VCamera;
class VCamera3D;
class VContext;
class VContextNavigation2;
} // namespace Velm

namespace VelmPlugin::PageView {

// Fits the camera to the box for the viewport's current size and makes the
// camera's new pivot the navigation's rotation centre, so that a drag turns the
// view about what it frames.
void fitToBox(Velm::VCamera3D* camera, const QWidget* viewport, Velm::VContextNavigation2* navigation,
              const Velm::VBoundingBox& box);

// The box of what a display draws that shows only some polygons of a mesh: the
// corners of the shown polygons (one flag per polygon; flags past the polygon
// count are ignored, missing ones count as hidden) at `positions`, each mapped
// through the model matrix as the display places them. An empty box when no
// polygon is shown, so that a page can unite it with its other meshes' boxes.
Velm::VBoundingBox shownPolygonsBox(const GeometryStack2::GeomStack& mesh, const QVector<QVector3D>& positions,
                                    const QVector<bool>& shownPolygons, const QMatrix4x4& modelMatrix);

// Gives a mesh display the View menu's switches of the base mesh (wireframeBase,
// lightningBase, textureBase) or of the scan, in the order wireframe, lighting,
// texture.
void applyBaseParams(Velm::HGLGeom* display, const PluginGLVisualParams& params);
void applyScanParams(Velm::HGLGeom* display, const PluginGLVisualParams& params);

// Deletes a view's navigation context, viewport and camera, in this order: the
// context filters the viewport's events, so it goes first, and the viewport
// draws with the camera. Null pointers are skipped.
void deleteView(Velm::VContext* navigation, QWidget* viewport, Velm::VCamera* camera);

} // namespace VelmPlugin::PageView
