// The layered viewport as a user sees it: a shown widget under each render
// strategy, read back with grabFramebuffer.
#include "ViewportTestSupport.h"

#include "gl/HGLBackground.h"
#include "gl/VGLFramebuffer.h"
#include "gl/VGLInfo.h"
#include "gl/VGLLayerFramebuffers.h"
#include "gl/VGLTexture.h"
#include "gl/VViewport.h"

#include <QStringList>

using ViewportTest::ColorRect;

namespace {

const QColor kViewportBackground(95, 95, 95);

QStringList g_viewportMessages;
void collectMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_viewportMessages << message;
}

class Viewport : public GLTest::Fixture
{
protected:
    Velm::VCamera3D camera = ViewportTest::orthoCamera();
};

class ViewportStrategy : public Viewport, public ::testing::WithParamInterface<int>
{};

TEST_P(ViewportStrategy, OverlayStaysOverANearerSceneObjectAndInvisibleObjectsAreSkipped)
{
    Velm::VViewport viewport(&camera);
    viewport.setRenderStrategy(GetParam());
    // Scene: a red square near the camera, a hidden white one in front of it
    // and a blue strip behind them all; overlay: a green square far behind.
    ColorRect red(QRectF(-0.5, -0.5, 1.0, 1.0), 2.0f, Qt::red);
    ColorRect hidden(QRectF(-1, -1, 2, 2), 3.0f, Qt::white);
    ColorRect blue(QRectF(-1, -1, 2, 0.5), 0.0f, Qt::blue);
    ColorRect green(QRectF(-0.25, -0.25, 0.5, 0.5), -3.0f, Qt::green);
    hidden.setVisible(false);
    viewport.addObject(&red, 0);
    viewport.addObject(&hidden, 0);
    viewport.addObject(&blue, 0);
    viewport.addObject(&green, 1);
    ViewportTest::show(viewport, QSize(64, 64));
    const QImage image = viewport.grabFramebuffer();
    ViewportTest::saveScreenshot(image, QStringLiteral("viewport-layers-%1").arg(GetParam()));

    EXPECT_EQ(hidden.draws, 0);
    EXPECT_GT(blue.draws, 0);
    EXPECT_PRED3(ViewportTest::near, image.pixelColor(32, 32), QColor(Qt::green), 2);
    EXPECT_PRED3(ViewportTest::near, image.pixelColor(20, 20), QColor(Qt::red), 2);
    EXPECT_PRED3(ViewportTest::near, image.pixelColor(4, 60), QColor(Qt::blue), 2);
    EXPECT_PRED3(ViewportTest::near, image.pixelColor(4, 4), kViewportBackground, 2);
}

TEST_P(ViewportStrategy, TranslucentObjectIsBlendedOverTheBackgroundColour)
{
    Velm::VViewport viewport(&camera);
    viewport.setRenderStrategy(GetParam());
    ColorRect half(QRectF(-1, -1, 2, 2), 0.0f, QColor(255, 0, 0, 128));
    viewport.addObject(&half, 0);
    ViewportTest::show(viewport, QSize(32, 32));
    const QImage image = viewport.grabFramebuffer();
    // The layer texture holds red at alpha a over transparent black; the
    // composite blends that by its alpha over the background.
    const double a = 128 / 255.0;
    const double layerRed = 255 * a, layerAlpha = a * a;
    // Blitting copies the layer drawn over the background colour (alpha a^2 + 1 - a).
    const double overRed = 255 * a + 95 * (1 - a), overGrey = 95 * (1 - a), overAlpha = a * a + 1 - a;
    QColor expected;
    switch (GetParam()) {
    case Velm::VViewport::RenderStrategy_Basic:
        expected = QColor(int(std::round(overRed)), int(std::round(overGrey)), int(std::round(overGrey)));
        break;
    case Velm::VViewport::RenderStrategy_UseFramebuffer:
        expected = QColor(int(std::round(layerRed * layerAlpha + 95 * (1 - layerAlpha))),
                          int(std::round(95 * (1 - layerAlpha))), int(std::round(95 * (1 - layerAlpha))));
        break;
    default:
        expected = QColor(int(std::round(overRed * overAlpha + 95 * (1 - overAlpha))),
                          int(std::round(overGrey * overAlpha + 95 * (1 - overAlpha))),
                          int(std::round(overGrey * overAlpha + 95 * (1 - overAlpha))));
    }
    EXPECT_PRED3(ViewportTest::near, image.pixelColor(16, 16), expected, 3);
    // The widget is opaque: a grab of the window (as a compositor sees it) shows the same
    // colour, not what lies behind the widget through an alpha left below 1 by the blending.
    const QImage window = viewport.grab().toImage();
    EXPECT_PRED3(ViewportTest::near, window.pixelColor(16, 16), expected, 3);
}

INSTANTIATE_TEST_SUITE_P(AllStrategies, ViewportStrategy,
                         ::testing::Values(int(Velm::VViewport::RenderStrategy_Basic),
                                           int(Velm::VViewport::RenderStrategy_UseFramebuffer),
                                           int(Velm::VViewport::RenderStrategy_UseFramebufferAndBlitting)));

TEST_F(Viewport, InitialisationSelectsTheFramebufferStrategyAndSaysSo)
{
    Velm::VViewport viewport(&camera);
    EXPECT_EQ(viewport.renderStrategy(), Velm::VViewport::RenderStrategy_UseFramebuffer);
    EXPECT_EQ(viewport.property("isKeyListener"), QVariant(true));
    g_viewportMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    ViewportTest::show(viewport, QSize(32, 32));
    viewport.grabFramebuffer();
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_viewportMessages.count(QStringLiteral("Render strategy: RenderStrategy_UseFramebuffer")), 1);
    EXPECT_TRUE(viewport.hasFramebufferObjects());
    EXPECT_TRUE(viewport.offscreenPassesSupported());
    EXPECT_EQ(viewport.renderStrategy(), Velm::VViewport::RenderStrategy_UseFramebuffer);
}

TEST_F(Viewport, ResizeKeepsTheFramebufferAndRemakesTheLayerTexturesAtTheNewSize)
{
    Velm::VViewport viewport(&camera);
    ViewportTest::show(viewport, QSize(80, 60));
    viewport.grabFramebuffer();
    Velm::VGLFramebuffer* framebuffer = viewport.layerFramebuffers()->framebuffer();
    viewport.resize(40, 30);
    const QImage image = viewport.grabFramebuffer();
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(viewport.layerFramebuffers()->framebuffer(), framebuffer);
    viewport.makeCurrent();
    EXPECT_EQ(viewport.layerFramebuffers()->layerTexture(0)->size(), QSize(40, 30));
    EXPECT_EQ(viewport.layerFramebuffers()->layerTexture(1)->size(), QSize(40, 30));
    viewport.doneCurrent();
}

TEST_F(Viewport, LayerListsAddRemoveAndInsertInOrder)
{
    Velm::VViewport viewport(&camera);
    ColorRect a(QRectF(), 0, Qt::red), b(QRectF(), 0, Qt::red), c(QRectF(), 0, Qt::red);
    viewport.addObject(&a, 0);
    viewport.addObject(&b, 0);
    viewport.prependObject(&c, 0);
    viewport.removeObject(&c, 1); // not in layer 1: nothing changes
    viewport.removeObject(&a, 0);
    viewport.insertObject(&a, 1, 0);
    viewport.addObject(&a, 1);
    EXPECT_EQ(viewport.objects(0), (QVector<Velm::VGLObject*>{&c, &a, &b}));
    EXPECT_EQ(viewport.objects(1), (QVector<Velm::VGLObject*>{&a}));
}

// A viewport whose context is initialised again (as the widget system may do).
class ReinitialisedViewport : public Velm::VViewport
{
public:
    using Velm::VViewport::VViewport;
    void initializeAgain()
    {
        makeCurrent();
        initializeGL();
        resizeGL(width(), height());
        doneCurrent();
    }
};

TEST_F(Viewport, InitialisingAgainFreesTheOldTargetsFirstAndDrawsAgain)
{
    ReinitialisedViewport viewport(&camera);
    ColorRect red(QRectF(-1, -1, 2, 2), 0.0f, Qt::red);
    viewport.addObject(&red, 0);
    ViewportTest::show(viewport, QSize(48, 48));
    viewport.grabFramebuffer();
    const GLuint oldFramebuffer = viewport.layerFramebuffers()->framebuffer()->framebufferId();
    viewport.initializeAgain();
    viewport.makeCurrent();
    const GLuint newFramebuffer = viewport.layerFramebuffers()->framebuffer()->framebufferId();
    // GL may hand the freed name out again; otherwise the old name must be gone.
    if (newFramebuffer != oldFramebuffer) {
        EXPECT_FALSE(GLTest::gl()->glIsFramebuffer(oldFramebuffer));
    }
    viewport.doneCurrent();
    const QImage image = viewport.grabFramebuffer();
    EXPECT_PRED3(ViewportTest::near, image.pixelColor(24, 24), QColor(Qt::red), 2);
}

// Gradient rows: the colour at the centre line, rate/255 * range darker per
// pixel above it and lighter below, with y counted from the bottom.
TEST_F(Viewport, BackgroundGradientRowsFollowTheCentreLine)
{
    Velm::HGLBackground background(shared());
    background.setColor(QColor(128, 128, 128));
    background.setRange(1.0f);
    background.setRate(2.55f);
    background.setCenter(0.5f);
    Velm::VViewport viewport(&camera);
    viewport.addObject(&background, 0);
    ViewportTest::show(viewport, QSize(16, 100));
    const QImage image = viewport.grabFramebuffer();
    ViewportTest::saveScreenshot(image, QStringLiteral("viewport-background"));
    for (int row : {0, 25, 49, 50, 75, 99}) {
        const double y = (99 - row) + 0.5;
        const double value = 128 / 255.0 - (y - 50.0) * 2.55 / 255.0;
        const int expected = int(GLTest::toByte(value));
        EXPECT_NEAR(image.pixelColor(8, row).green(), expected, 1) << "row " << row;
    }
}

TEST_F(Viewport, BackgroundDefaultsAreTheViewportParametersDefaults)
{
    Velm::HGLBackground background(shared());
    EXPECT_EQ(background.color(), QColor(48, 48, 48));
    EXPECT_FLOAT_EQ(background.range(), 0.5f);
    EXPECT_FLOAT_EQ(background.center(), 0.75f);
    EXPECT_FLOAT_EQ(background.rate(), 0.25f);
}

TEST_F(Viewport, GLInfoReportsTheCurrentContext)
{
    const Velm::VGLInfo info = Velm::queryGLInfo();
    const QPair<int, int> version = QOpenGLContext::currentContext()->format().version();
    EXPECT_FALSE(info.renderer.isEmpty());
    EXPECT_FALSE(info.vendor.isEmpty());
    EXPECT_TRUE(info.version.startsWith(QStringLiteral("%1.%2").arg(version.first).arg(version.second)));
    if (version.first >= 3) {
        EXPECT_EQ(info.majorVersion, version.first);
        EXPECT_EQ(info.minorVersion, version.second);
    }
}

} // namespace
