#pragma once
// The points page as its container builds it (bar, views, controller) over two meshes
// the test sets, for the page's widget tests.
#include "tests/modules/MeshPageFixture.h"

#include "modules/pointcorrespondence/PluginPointCorrespondenceBar.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceController.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"

#include <memory>

namespace PointPageTest {

// The page's parts, taken down in the order the container deletes them.
class PageFixture : public PageTest::MeshPageFixture
{
protected:
    void TearDown() override
    {
        controller.reset();
        widget.reset();
        scanGeometry.reset();
        baseGeometry.reset();
        PageTest::MeshPageFixture::TearDown();
    }

    // The page over `base` and `scan` (set before), the bar's Open and Save wired to the
    // controller; not shown yet.
    void makePage()
    {
        baseGeometry = std::make_unique<Velm::VGLSharedGeometry>(base, shared());
        scanGeometry = std::make_unique<Velm::VGLSharedGeometry>(scan, shared());
        bar = new VelmPlugin::PluginPointCorrespondenceBar;
        widget = std::make_unique<VelmPlugin::PluginPointCorrespondenceWidget>(
            &base, &scan, baseGeometry.get(), scanGeometry.get(), shared()->context(), shared()->surface(), factory(),
            camera(), bar);
        controller = std::make_unique<VelmPlugin::PluginPointCorrespondenceController>(&base, &scan, widget.get());
        using Bar = VelmPlugin::PluginPointCorrespondenceBar;
        using Controller = VelmPlugin::PluginPointCorrespondenceController;
        QObject::connect(bar, &Bar::openSelectedPoints, controller.get(), &Controller::loadPoints,
                         Qt::DirectConnection);
        QObject::connect(bar, &Bar::saveSelectedPoints, controller.get(), &Controller::savePoints,
                         Qt::DirectConnection);
    }

    GeometryStack2::GeomStackTriangulated base, scan;
    std::unique_ptr<Velm::VGLSharedGeometry> baseGeometry, scanGeometry;
    VelmPlugin::PluginPointCorrespondenceBar* bar = nullptr;
    std::unique_ptr<VelmPlugin::PluginPointCorrespondenceWidget> widget;
    std::unique_ptr<VelmPlugin::PluginPointCorrespondenceController> controller;
};

} // namespace PointPageTest
