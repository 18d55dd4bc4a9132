// Frame time of one mesh display over a 1M-triangle mesh drawn into an
// offscreen 1920 x 1080 target: the lit surface in one pass, with cavity
// shading, and with cavity shading plus wireframe. On a software renderer
// compare the rows with each other (cavity / plain), not with a GPU.
// GPU memory is reported as counters: the shared copy of the mesh, what one
// more display of it adds, and the full-screen targets of one viewport.
#include "gl/HGLGeom.h"
#include "gl/VGLFramebufferPool.h"
#include "gl/VGLMaterialCavity.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "gl/VGLTexBuffer.h"
#include "mesh/GeomStackTriangulated.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

const QSize kScreen(1920, 1080);

// A bumpy height field of n x n quads (2 n^2 triangles).
GeometryStack2::GeomStackTriangulated bumpyGrid(int n)
{
    // Vertices are stored row by row, n + 1 to a row, so vertex (i, j) has index j * (n + 1) + i.
    QVector<QVector3D> vertices;
    vertices.reserve((n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // The 2.f keeps the division in floating point; i = 0..n maps to -1..1.
            const float x = -1 + 2.f * i / n, y = -1 + 2.f * j / n;
            vertices << QVector3D(x, y, 0.05f * std::sin(12 * x) * std::cos(9 * y));
        }
    // Quad k owns corners starts[k] up to starts[k + 1], so starts begins with 0 and ends one
    // entry longer than sizes.
    QVector<int> corners, sizes, starts{0};
    corners.reserve(4 * n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Goes round the quad counterclockwise as seen from +z: with n = 708 the first quad is
            // 0, 1, 710, 709.
            const int a = j * (n + 1) + i;
            corners << a << a + 1 << a + n + 2 << a + n + 1;
            sizes << 4;
            starts << corners.size();
        }
    return GeometryStack2::GeomStackTriangulated(vertices, corners, sizes, starts, {}, {}, {}, {}, {}, {}, {},
                                                 QString());
}

double texBufferBytes(int count, int bytesPerElement)
{
    // Counts the full square of texels, including those beyond count; double keeps the product out
    // of int range limits.
    const double side = VGLTexBuffer::sideForCount(count);
    return side * side * bytesPerElement;
}

// Needs a current OpenGL context when constructed. The mesh is declared first because the
// constructor body builds the shared geometry from it.
struct Scene
{
    GeometryStack2::GeomStackTriangulated mesh = bumpyGrid(708); // 1,002,528 triangles
    std::unique_ptr<Velm::VGLSharedGeometry> geometry;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    std::unique_ptr<Velm::VGLFramebufferPool> pool;

    Scene()
    {
        geometry = std::make_unique<Velm::VGLSharedGeometry>(mesh, Velm::VGLSharedContext::instance());
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        target = std::make_unique<QOpenGLFramebufferObject>(kScreen, format);
        pool = std::make_unique<Velm::VGLFramebufferPool>(QOpenGLContext::currentContext()->functions());
    }
    ~Scene()
    {
        // Deleting OpenGL objects needs a current context, and drawing may have left another one
        // or none. The geometry goes after this body, as a member.
        Velm::VGLSharedContext::instance()->makeCurrent();
        pool.reset();
        target.reset();
    }
    // Computed from element counts, not asked of the driver. The 2,005,056 corners, for example,
    // put 16,040,448 bytes into the last term.
    double sharedBytes() const
    {
        const int v = mesh.vertices.size(), corners = mesh.polygonVertexIndices.size();
        const int tri = mesh.triangleVertexIndices.size();
        return 2 * texBufferBytes(v, 12) + texBufferBytes(corners, 12) + 4.0 * (2 * tri + 2 * corners);
    }
    // What one more display adds once it shows its own vertices.
    double perDisplayBytes() const
    {
        return texBufferBytes(mesh.vertices.size(), 12) + texBufferBytes(mesh.polygonVertexIndices.size(), 12);
    }
    // 44 bytes per pixel over 2,073,600 pixels gives 91,238,400 bytes, reported as about 91.2 MB.
    static double viewportTargetBytes() { return double(kScreen.width()) * kScreen.height() * (4 + 4 + 16 + 16 + 4); }
};

// Benchmark functions receive only their State, so main() hands them the scene here; it is set
// only while the benchmarks run.
Scene* g_scene = nullptr;

enum Mode
{
    Plain,
    Cavity,
    CavityWireframe
};

// Everything before the loop is untimed setup, repeated whenever the library calls the function
// again to settle its iteration count. The scene's mesh, target and pool are reused across modes.
void drawDisplay(benchmark::State& state, Mode mode)
{
    Scene& scene = *g_scene;
    Velm::VGLSharedContext::instance()->makeCurrent();
    Velm::HGLGeom display(scene.geometry.get(), Velm::VGLSharedContext::instance());
    // The two switches add up: Plain sets neither, Cavity the second, CavityWireframe both.
    display.setWireframeVisible(mode == CavityWireframe);
    display.surfaceMaterial()->setCavityEnabled(mode != Plain);
    QMatrix4x4 view;
    // Each call multiplies on the right, so the mesh is first tilted by 30 degrees about its own x
    // axis, top edge away from the eye, then moved 3 units back.
    view.translate(0, 0, -3);
    view.rotate(-30, 1, 0, 0);
    QMatrix4x4 projection;
    projection.perspective(45.f, float(kScreen.width()) / kScreen.height(), 0.1f, 100.f);
    const Velm::VGLRenderContext context(view, projection, kScreen, QOpenGLContext::currentContext()->functions(),
                                         QColor(0, 0, 0, 0), scene.pool.get());
    scene.target->bind();
    glViewport(0, 0, kScreen.width(), kScreen.height());
    glEnable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        display.draw(context);
        // OpenGL calls may return before the drawing is done; without waiting here the loop would
        // time little more than the submission.
        glFinish();
    }
    scene.target->release();
    state.counters["triangles"] = scene.mesh.triangleCount();
    state.counters["sharedGeometryMB"] = scene.sharedBytes() / 1e6;
    state.counters["perDisplayMB"] = scene.perDisplayBytes() / 1e6;
    // The plain row reports 0, as only the cavity modes are charged for the full-screen targets.
    state.counters["viewportTargetsMB"] = mode == Plain ? 0.0 : Scene::viewportTargetBytes() / 1e6;
}

void BM_PlainSurface(benchmark::State& state)
{
    drawDisplay(state, Plain);
}
void BM_CavitySurface(benchmark::State& state)
{
    drawDisplay(state, Cavity);
}
void BM_CavityAndWireframe(benchmark::State& state)
{
    drawDisplay(state, CavityWireframe);
}
// At least two seconds per row, so that slow frames still average over several iterations.
BENCHMARK(BM_PlainSurface)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CavitySurface)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CavityAndWireframe)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    // Checked before the scene is built, because its constructor uses the current context's
    // functions.
    if (!shared->isValid() || !shared->makeCurrent()) {
        fprintf(stderr, "No OpenGL context: run under xvfb-run\n");
        return 1;
    }
    {
        // The inner block destroys the scene while the application object still exists.
        Scene scene;
        g_scene = &scene;
        benchmark::RunSpecifiedBenchmarks();
        g_scene = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
