#pragma once
// Helpers of the viewport tests: a flat coloured rectangle drawn with the
// frame's matrices, an orthographic camera over [-1, 1]^2 seen from +z, a
// shown widget and its framebuffer, and a PNG written for a look by eye.
#include "GLTestSupport.h"

#include "gl/GLHelpers.h"
#include "gl/VCamera3D.h"
#include "gl/VGLObject.h"
#include "gl/VGLRenderContext.h"
#include "gl/VViewport.h"

#include <QDir>
#include <QImage>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QTest>

#include <cmath>
#include <memory>
#include <type_traits>

namespace ViewportTest {

// An axis-aligned rectangle in the plane z, in one colour (alpha used as is).
class ColorRect : public Velm::VGLObject
{
public:
    ColorRect(QRectF rect, float z, QColor color) : m_rect(rect), m_z(z), m_color(color)
    {
        Velm::VGLSharedContext::instance()->makeCurrent();
        m_program.reset(Velm::createShaderProgramFromSource(
            "#version 120\nuniform mat4 mvp;\nattribute vec3 vertex;\n"
            "void main() { gl_Position = mvp * vec4(vertex, 1.0); }\n",
            "#version 120\nuniform vec4 color;\nvoid main() { gl_FragColor = color; }\n"));
    }
    ~ColorRect() override { Velm::VGLSharedContext::instance()->makeCurrent(); }

    void draw(const Velm::VGLRenderContext& context) override
    {
        ++draws;
        const float x0 = float(m_rect.left()), x1 = float(m_rect.right());
        const float y0 = float(m_rect.top()), y1 = float(m_rect.bottom());
        const GLfloat v[] = {x0, y0, m_z, x1, y0, m_z, x1, y1, m_z, x0, y0, m_z, x1, y1, m_z, x0, y1, m_z};
        m_program->bind();
        m_program->setUniformValue("mvp", context.projectionMatrix() * context.viewMatrix());
        m_program->setUniformValue("color", Velm::colorToVector4D(m_color));
        const int location = m_program->attributeLocation("vertex");
        m_program->enableAttributeArray(location);
        m_program->setAttributeArray(location, v, 3);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glDisable(GL_BLEND);
        m_program->disableAttributeArray(location);
        m_program->release();
    }

    int draws = 0;

private:
    QRectF m_rect;
    float m_z;
    QColor m_color;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
};

// Orthographic, 5 units up the z axis, showing [-1, 1] along the smaller side.
inline Velm::VCamera3D orthoCamera()
{
    const float fov = float(2.0 * std::atan(0.2) * 180.0 / M_PI);
    return Velm::VCamera3D(fov, QVector3D(0, 0, 5), QVector3D(0, 0, 0), 0, 0.01f, 100.0f);
}

inline void show(QWidget& widget, QSize size)
{
    widget.resize(size);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// Writes the image to the build folder's "screenshots" for a look by eye.
inline void saveScreenshot(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral("screenshots"));
    image.save(QStringLiteral("screenshots/%1.png").arg(name));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A shown viewport of the given size with an interaction context of the given
// type over it, made from the widget and the camera (override makeContext for
// other arguments). The context dies before the viewport.
template <class Context, class Camera>
class ContextFixture : public GLTest::Fixture
{
protected:
    ContextFixture(const Camera& camera, QSize size) : camera(camera), size(size) {}
    void SetUp() override
    {
        GLTest::Fixture::SetUp();
        if (IsSkipped())
            return;
        viewport = std::make_unique<Velm::VViewport>(&this->camera);
        show(*viewport, size);
        context = makeContext();
    }
    void TearDown() override
    {
        context.reset();
        viewport.reset();
        GLTest::Fixture::TearDown();
    }
    virtual std::unique_ptr<Context> makeContext()
    {
        if constexpr (std::is_constructible_v<Context, QWidget*, Camera*>)
            return std::make_unique<Context>(viewport.get(), &camera);
        else
            return nullptr;
    }

    Camera camera;
    QSize size;
    std::unique_ptr<Velm::VViewport> viewport;
    std::unique_ptr<Context> context;
};

} // namespace ViewportTest

inline std::ostream& operator<<(std::ostream& os, const QColor& c)
{
    return os << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
}
