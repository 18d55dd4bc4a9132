#pragma once
// Shared pieces of the GL tests: the shared context (tests skip only when no
// context can be had at all), an offscreen colour + depth target with pixel
// read-back, an orthographic frame and small grid meshes.
#include "gl/VGLFramebufferPool.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLTexBufferVector3D.h"
#include "mesh/GeomStackTriangulated.h"

#include <QColor>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QVector3D>
#include <QVector>
#include <QtGlobal>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace GLTest {

// Mesa unloads its driver when the display closes, so the driver's own
// allocations left at exit show up from an unknown module and escape the
// system-library suppressions. Keeping the driver mapped lets them match.
inline int pinDriver(struct dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
inline void pinGLDrivers()
{
    dl_iterate_phdr(pinDriver, nullptr);
}
// Post routines run while the application object is destroyed, before the
// display closes.
static const bool g_pinDriversAtExit = (qAddPostRoutine(pinGLDrivers), true);

inline bool haveContext()
{
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    return shared->isValid() && shared->makeCurrent();
}

#define REQUIRE_GL_CONTEXT()                                                                                           \
    do {                                                                                                               \
        if (!GLTest::haveContext())                                                                                    \
            GTEST_SKIP() << "No OpenGL context can be created here (no display or driver); run under "                 \
                            "xvfb-run with Mesa";                                                                      \
    } while (0)

// Makes Mesa present an older driver; must run before the application object
// (and with it the first context) exists, so callers use it in a static
// initialiser. It holds for the whole process: the build gives each test file
// that calls it an executable of its own.
inline bool emulateMesaDriver(const char* version, const char* extensionChanges)
{
    qputenv("MESA_GL_VERSION_OVERRIDE", version);
    qputenv("MESA_EXTENSION_OVERRIDE", extensionChanges);
    return true;
}

// Fixture of tests that draw: skips without a context and leaves the shared
// context current after each test.
class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveContext())
            GTEST_SKIP() << "No OpenGL context can be created here (no display or driver); run under "
                            "xvfb-run with Mesa";
    }
    void TearDown() override { Velm::VGLSharedContext::instance()->makeCurrent(); }
    static Velm::VGLSharedContext* shared() { return Velm::VGLSharedContext::instance(); }
};

inline QOpenGLFunctions* gl()
{
    return QOpenGLContext::currentContext()->functions();
}

// Collects GL errors raised since the last call.
inline QVector<GLenum> takeGLErrors()
{
    QVector<GLenum> errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 16; e = glGetError())
        errors << e;
    return errors;
}

// The elements a buffer of three floats holds in graphics memory, read back from its
// texture (with the context of the buffer current).
inline QVector<QVector3D> texelElements(const Velm::VGLTexBufferVector3D& buffer)
{
    const int side = buffer.side();
    QVector<float> texels(side * side * 3);
    buffer.bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    buffer.release();
    QVector<QVector3D> elements(buffer.count());
    for (int i = 0; i < elements.size(); ++i)
        elements[i] = QVector3D(texels[3 * i], texels[3 * i + 1], texels[3 * i + 2]);
    return elements;
}

// Colour target with a depth buffer in the current context, bound on
// construction, with the viewport set, depth test on and cleared.
class Target
{
public:
    explicit Target(QSize size, const QColor& clear = QColor(0, 0, 0, 0)) : m_size(size)
    {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        format.setInternalTextureFormat(GL_RGBA8);
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(size, format);
        m_pool = std::make_unique<Velm::VGLFramebufferPool>(gl());
        m_fbo->bind();
        glViewport(0, 0, size.width(), size.height());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        glClearColor(float(clear.redF()), float(clear.greenF()), float(clear.blueF()), float(clear.alphaF()));
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ~Target()
    {
        m_pool.reset();
        m_fbo->release();
    }

    QOpenGLFramebufferObject* fbo() const { return m_fbo.get(); }
    Velm::VGLFramebufferPool* pool() const { return m_pool.get(); }
    QSize size() const { return m_size; }

    Velm::VGLRenderContext context(const QMatrix4x4& view, const QMatrix4x4& projection) const
    {
        return Velm::VGLRenderContext(view, projection, m_size, gl(), QColor(0, 0, 0, 0), m_pool.get());
    }
    // Camera 5 units away on +z looking down -z, orthographic over [-1, 1]^2.
    Velm::VGLRenderContext orthoContext() const
    {
        QMatrix4x4 view;
        view.translate(0, 0, -5);
        QMatrix4x4 projection;
        projection.ortho(-1, 1, -1, 1, 0.5f, 20.f);
        return context(view, projection);
    }

    // Pixel (x, y) with y counted from the top row, as RGBA bytes.
    QColor pixel(int x, int y) const
    {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, m_size.height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // Mean of the given channel over a square of pixels around (x, y).
    double meanChannel(int x, int y, int radius, int channel) const
    {
        double sum = 0;
        int n = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QColor c = pixel(x + dx, y + dy);
                const int values[4] = {c.red(), c.green(), c.blue(), c.alpha()};
                sum += values[channel];
                ++n;
            }
        return sum / n;
    }

private:
    QSize m_size;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    std::unique_ptr<Velm::VGLFramebufferPool> m_pool;
};

// Quads over [-extent, extent]^2 with n x n cells and z = height(x, y),
// wound counter-clockwise seen from +z.
inline GeometryStack2::GeomStackTriangulated
gridMesh(int n, float extent, const std::function<float(float, float)>& height, bool withTexCoords = false)
{
    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -extent + 2 * extent * i / n;
            const float y = -extent + 2 * extent * j / n;
            vertices << QVector3D(x, y, height(x, y));
            texCoords << QVector2D(float(i) / n, float(j) / n);
        }
    QVector<int> corners, sizes, starts{0};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            corners << a << a + 1 << a + n + 2 << a + n + 1;
            sizes << 4;
            starts << corners.size();
        }
    if (!withTexCoords)
        return GeometryStack2::GeomStackTriangulated(vertices, corners, sizes, starts, {}, {}, {}, {}, {}, {}, {},
                                                     QString());
    return GeometryStack2::GeomStackTriangulated(vertices, corners, sizes, starts, texCoords, corners, {}, {}, {}, {},
                                                 {}, QString());
}

// Byte stored by an 8-bit target for a shader value.
inline double toByte(double value)
{
    return std::round(std::min(1.0, std::max(0.0, value)) * 255.0);
}

// The colours of the plane z = 0 facing the orthographic camera of
// Target::orthoContext, computed from the lighting model's constants: diffuse factor a + (1 - a) * |n . l| = 1 for n =
// l, plus the specular weight times reflect(normalize(v), n) . l.
struct FlatExpectation
{
    double cA[3], cB[3], mix[3];
};

inline FlatExpectation flatPlaneColours(const QColor& base, QPoint pixel, QSize size, bool lighting)
{
    // View-space position of the pixel centre on the plane z = 0, camera at +5.
    const double x = (pixel.x() + 0.5) * 2.0 / size.width() - 1.0;
    const double y = 1.0 - (pixel.y() + 0.5) * 2.0 / size.height();
    const double reflectDotLight = 5.0 / std::sqrt(x * x + y * y + 25.0);
    const double c[3] = {base.redF(), base.greenF(), base.blueF()};
    FlatExpectation e;
    for (int k = 0; k < 3; ++k) {
        const double lightness = 0.2;
        e.cA[k] = toByte(lighting ? c[k] + 0.02 * reflectDotLight : c[k]);
        e.cB[k] = toByte(lighting ? c[k] + lightness + 0.005 * reflectDotLight : c[k] + lightness);
        // Flat: curvature 0, weight 0.5, the even mix of the two stored colours.
        e.mix[k] = toByte(0.5 * e.cA[k] / 255.0 + 0.5 * e.cB[k] / 255.0);
    }
    return e;
}

inline GeometryStack2::GeomStackTriangulated flatQuad(float half)
{
    return gridMesh(1, half, [](float, float) { return 0.0f; });
}

} // namespace GLTest
