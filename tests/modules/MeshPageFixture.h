// Pieces of the single-viewport page tests: a
// base mesh of separate flat grids (one component each), the shared
// background and viewport factory, a camera looking down -z, and where a
// model point lands in a page's viewport.
#pragma once

#include "tests/modules/pointcorrespondence/gui/PointPageTestSupport.h"

#include "gl/HGLBackground.h"
#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/SurfacePicking.h"
#include "gl/VCamera3D.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "kit/PluginContextWidget.h"
#include "mesh/GeomStackTriangulated.h"

#include <memory>

namespace PageTest {

using PointPageTest::onNextModal;
using PointPageTest::pixelsNear;
using PointPageTest::saveScreenshot;

// count grids of n by n unit quads side by side along x (gap 1), in the z = 0
// plane; grid k's centre is at (k * (n + 1), n / 2, 0).
inline GeometryStack2::GeomStackTriangulated separateGrids(int count, int n)
{
    QVector<QVector3D> vertices;
    QVector<int> corners, sizes, starts{0};
    for (int k = 0; k < count; ++k) {
        const int first = vertices.size();
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                vertices << QVector3D(float(k * (n + 1) + i - n / 2.0), float(j), 0.0f);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = first + j * (n + 1) + i;
                corners << a << a + 1 << a + n + 2 << a + n + 1;
                sizes << 4;
                starts << corners.size();
            }
    }
    return GeometryStack2::GeomStackTriangulated(vertices, corners, sizes, starts, {}, {}, {}, {}, {}, {}, {},
                                                 QString());
}

inline QVector3D gridCentre(int k, int n)
{
    return QVector3D(float(k * (n + 1)), n / 2.0f, 0.0f);
}

class MeshPageFixture : public GLTest::Fixture
{
protected:
    void SetUp() override
    {
        GLTest::Fixture::SetUp();
        if (IsSkipped())
            return;
        background = std::make_unique<Velm::HGLBackground>(shared());
    }
    void TearDown() override
    {
        background.reset();
        GLTest::Fixture::TearDown();
    }

    Velm::HGLViewportFactory factory() const { return Velm::HGLViewportFactory(background.get(), false, shared()); }
    static Velm::VCamera3D camera() { return Velm::VCamera3D(45, QVector3D(0, 0, 5), QVector3D(), 1, 0.01f, 1000.0f); }

    static QPoint pixelOf(QWidget* viewport, Velm::VCamera3D* camera, const QVector3D& p,
                          const QMatrix4x4& model = QMatrix4x4())
    {
        const QVector3D w = Velm::projectPointsToWindow({p}, model, camera, viewport->size())[0];
        return QPoint(qRound(w.x()), qRound(w.y()));
    }

    // Shows the page at a fixed size, fits its camera and draws it.
    static void showFitted(VelmPlugin::PluginContextWidget* page)
    {
        page->resize(QSize(640, 420));
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
        QCoreApplication::processEvents();
        page->fitToView();
        page->updateWidget();
        QCoreApplication::processEvents();
    }

    PointPageTest::SettingsSandbox sandbox;
    std::unique_ptr<Velm::HGLBackground> background;
};

} // namespace PageTest
