#pragma once
// What every page's 3D view does alike, whether the view is a page
// (PluginContextWidget::createView and its partners) or one side of a page (the
// point-selection views): framing the camera, giving a mesh display the View
// menu's switches, and freeing the view's parts in the one order that is safe.
//
// Ownership: deleteView deletes what it is given; the others change the objects
// they are given only. Threads: GUI thread.

class PluginGLVisualParams;
class QWidget;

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
