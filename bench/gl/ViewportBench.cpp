// What a user of a page viewport waits for, on a bumpy sphere of about one
// million triangles (a scan-sized mesh):
// - one pick under the cursor, as every mouse move casts one ray through the
//   dynamic scene of the picking context (the static scene is the peer);
//   p50 and p99 over the run are reported as counters, in microseconds;
// - one frame of a shown 1280 x 720 module viewport (background, cavity-shaded
//   mesh, screen-space shadow), against the plain lit surface pass of the same
//   mesh into a target of the same size. On a software renderer compare the
//   rows with each other, not with a GPU.
#include "gl/HGLBackground.h"
#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/SurfacePicking.h"
#include "gl/VCamera3D.h"
#include "gl/VGLFramebufferPool.h"
#include "gl/VGLMaterialCavity.h"
#include "gl/VGLObjectShadow.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "mesh/GeomStackTriangulated.h"
#include "spatial/VRayTracerEmbree.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace {

const QSize kViewport(1280, 720);

// Latitude-longitude sphere of radius about 1 with a ripple, rings x segments
// quads (2 triangles each), poles closed by fans of triangles.
GeometryStack2::GeomStackTriangulated bumpySphere(int rings, int segments)
{
    QVector<QVector3D> vertices;
    vertices.reserve((rings - 1) * segments + 2);
    vertices << QVector3D(0, 1, 0);
    for (int r = 1; r < rings; ++r) {
        const double theta = M_PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * M_PI * s / segments;
            const double radius = 1.0 + 0.02 * std::sin(17 * theta) * std::cos(23 * phi);
            vertices << QVector3D(float(radius * std::sin(theta) * std::cos(phi)), float(radius * std::cos(theta)),
                                  float(radius * std::sin(theta) * std::sin(phi)));
        }
    }
    const int south = vertices.size();
    vertices << QVector3D(0, -1, 0);
    auto ring = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    QVector<int> corners, sizes, starts{0};
    for (int s = 0; s < segments; ++s) {
        corners << 0 << ring(1, s + 1) << ring(1, s);
        sizes << 3;
        starts << corners.size();
    }
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            corners << ring(r, s) << ring(r, s + 1) << ring(r + 1, s + 1) << ring(r + 1, s);
            sizes << 4;
            starts << corners.size();
        }
    for (int s = 0; s < segments; ++s) {
        corners << south << ring(rings - 1, s) << ring(rings - 1, s + 1);
        sizes << 3;
        starts << corners.size();
    }
    return GeometryStack2::GeomStackTriangulated(vertices, corners, sizes, starts, {}, {}, {}, {}, {}, {}, {},
                                                 QString());
}

struct Scene
{
    GeometryStack2::GeomStackTriangulated mesh = bumpySphere(500, 1000); // 998,000 triangles
    Velm::VCamera3D camera{45, QVector3D(0, 0, 5), QVector3D(), 1, 0.01f, 100.0f};

    // The sphere fills the height of the view, as a scan does after the user
    // zoomed in to place points.
    Scene() { camera.setTranslation(QVector3D(0, 0, float(1.0 / std::sin(M_PI / 8)))); }
};

Scene* g_scene = nullptr;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}

void pick(benchmark::State& state, bool staticScene)
{
    Scene& scene = *g_scene;
    const Velm::VRayTracerEmbree tracer(scene.mesh.vertices, scene.mesh.triangleVertexIndices, staticScene);
    std::mt19937 random(7);
    // Cursors inside the sphere's outline, where the user places points.
    std::uniform_int_distribution<int> x(640 - 340, 640 + 340), y(360 - 340, 360 + 340);
    std::vector<double> micros;
    int hits = 0;
    for (auto _ : state) {
        QPoint cursor;
        do
            cursor = QPoint(x(random), y(random));
        while ((cursor - QPoint(640, 360)).manhattanLength() > 480);
        const auto start = std::chrono::steady_clock::now();
        Velm::VPointOnTriangle hit;
        hits += Velm::pickPointOnTriangle(cursor, QMatrix4x4(), &tracer, &scene.camera, kViewport, &hit);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["triangles"] = scene.mesh.triangleCount();
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["hitRate"] = double(hits) / std::max<size_t>(1, micros.size());
}

// The lit surface in one pass into an offscreen target of the viewport's size.
void BM_FramePlainSurfacePass(benchmark::State& state)
{
    Scene& scene = *g_scene;
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    shared->makeCurrent();
    Velm::VGLSharedGeometry geometry(scene.mesh, shared);
    {
        Velm::HGLGeom display(&geometry, shared);
        display.setWireframeVisible(false);
        display.surfaceMaterial()->setCavityEnabled(false);
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        QOpenGLFramebufferObject target(kViewport, format);
        Velm::VGLFramebufferPool pool(QOpenGLContext::currentContext()->functions());
        const Velm::VGLRenderContext context(
            scene.camera.viewMatrix(), scene.camera.projectionMatrix(kViewport.width(), kViewport.height()), kViewport,
            QOpenGLContext::currentContext()->functions(), QColor(0, 0, 0, 0), &pool);
        target.bind();
        glViewport(0, 0, kViewport.width(), kViewport.height());
        glEnable(GL_DEPTH_TEST);
        for (auto _ : state) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            display.draw(context);
            glFinish();
        }
        target.release();
        shared->makeCurrent();
    }
    state.counters["triangles"] = scene.mesh.triangleCount();
}

// A module viewport whose frame can be drawn on demand, as the widget system does.
class BenchViewport : public Velm::HGLViewport
{
public:
    using Velm::HGLViewport::HGLViewport;
    void drawFrame()
    {
        makeCurrent();
        paintGL();
        glFinish();
        doneCurrent();
    }
};

void frame(benchmark::State& state, bool shadow)
{
    Scene& scene = *g_scene;
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    shared->makeCurrent();
    Velm::HGLBackground background(shared);
    Velm::VGLSharedGeometry geometry(scene.mesh, shared);
    auto display = std::make_unique<Velm::HGLGeom>(&geometry, shared);
    display->setWireframeVisible(false);
    auto* shadowObject = new Velm::VGLObjectShadow();
    shadowObject->setEnabled(shadow);
    auto viewport = std::make_unique<BenchViewport>(&scene.camera, &background, shadowObject, shared);
    viewport->addGeom(display.get());
    viewport->resize(kViewport);
    viewport->show();
    QApplication::processEvents();
    for (auto _ : state)
        viewport->drawFrame();
    viewport.reset();
    shared->makeCurrent();
    display.reset();
    state.counters["triangles"] = scene.mesh.triangleCount();
}

// Picks: the context's dynamic scene, then the static one as the peer.
BENCHMARK_CAPTURE(pick, DynamicScene, false)->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK_CAPTURE(pick, StaticScene, true)->Unit(benchmark::kMicrosecond)->Iterations(20000);
// Frames: the plain surface pass is the peer of the two viewport rows.
BENCHMARK(BM_FramePlainSurfacePass)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(frame, ViewportWithoutShadow, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(frame, ViewportWithShadow, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    if (!shared->isValid() || !shared->makeCurrent()) {
        fprintf(stderr, "No OpenGL context: run under xvfb-run\n");
        return 1;
    }
    {
        Scene scene;
        g_scene = &scene;
        benchmark::RunSpecifiedBenchmarks();
        g_scene = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
