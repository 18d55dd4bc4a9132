/*
 * Holds stateless helpers that work on the camera, viewport and displays the caller passes in:
 * they frame a view, measure the visible part of a mesh, copy display switches and delete a view's
 * parts.
 */
#include "kit/PageView.h"

#include "bounds/VBoundingBox.h"
#include "gl/HGLGeom.h"
#include "gl/VCamera3D.h"
#include "gl/VContextNavigation2.h"
#include "kit/PluginGLVisualParams.h"
#include "mesh/GeomStack.h"

#include <QMatrix4x4>

#include <QWidget>

namespace VelmPlugin::PageView {

void fitToBox(Velm::VCamera3D* camera, const QWidget* viewport, Velm::VContextNavigation2* navigation,
              const Velm::VBoundingBox& box)
{
    camera->fitToBox(box, viewport->size());
    // The pivot is read after the fit, which moves it; read earlier, it would leave the navigation
    // turning about the old centre.
    navigation->setRotationCenter(camera->pivot());
}

Velm::VBoundingBox shownPolygonsBox(const GeometryStack2::GeomStack& mesh, const QVector<QVector3D>& positions,
                                    const QVector<bool>& shownPolygons, const QMatrix4x4& modelMatrix)
{
    // Each shown vertex once, however many shown polygons share it.
    QVector<bool> shownVertices(positions.size(), false);
    // The smaller of the two counts keeps both the flags and the polygon starts within their
    // ranges.
    const int polygons = qMin(mesh.polygonCount(), shownPolygons.size());
    for (int p = 0; p < polygons; ++p) {
        if (!shownPolygons[p])
            continue;
        // The corners of polygon p run from polygonStarts[p] up to, not including, polygonStarts[p
        // + 1], so the list needs one entry more than there are polygons. Starts 0, 4, 7 give
        // polygon 1 the corners 4, 5 and 6.
        for (int c = mesh.polygonStarts[p]; c < mesh.polygonStarts[p + 1]; ++c) {
            const int v = mesh.polygonVertexIndices[c];
            // Corner indices without an entry in `positions` are left out of the box.
            if (v >= 0 && v < shownVertices.size())
                shownVertices[v] = true;
        }
    }
    Velm::VBoundingBox box;
    for (int v = 0; v < shownVertices.size(); ++v)
        if (shownVertices[v])
            box.extend(modelMatrix.map(positions[v]));
    return box;
}

void applyBaseParams(Velm::HGLGeom* display, const PluginGLVisualParams& params)
{
    display->setWireframeVisible(params.wireframeBase());
    display->setLightingEnabled(params.lightningBase());
    display->setTextureEnabled(params.textureBase());
}

void applyScanParams(Velm::HGLGeom* display, const PluginGLVisualParams& params)
{
    display->setWireframeVisible(params.wireframeScan());
    display->setLightingEnabled(params.lightningScan());
    display->setTextureEnabled(params.textureScan());
}

void deleteView(Velm::VContext* navigation, QWidget* viewport, Velm::VCamera* camera)
{
    delete navigation;
    delete viewport;
    delete camera;
}

} // namespace VelmPlugin::PageView
