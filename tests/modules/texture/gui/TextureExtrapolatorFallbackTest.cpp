// The extrapolation on a driver without framebuffer objects: refused with a
// message, the image handed back unchanged.
#include "modules/texture/VGLTextureExtrapolator.h"

#include "../../../gl/GLTestSupport.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Initialising at namespace scope makes the call run ahead of the test body, which then asserts
// its result.
const bool g_noFramebuffers = GLTest::emulateMesaDriver("2.1", "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object");

using TextureExtrapolationWithoutFramebuffers = GLTest::Fixture;

} // namespace

TEST_F(TextureExtrapolationWithoutFramebuffers, RefusesAndKeepsTheImage)
{
    ASSERT_TRUE(g_noFramebuffers);
    QImage input(8, 8, QImage::Format_ARGB32);
    input.fill(qRgba(0, 0, 0, 0));
    // One opaque pixel amid transparent ones gives an extrapolation something to spread, so an
    // equal result shows that nothing was filled.
    input.setPixel(3, 3, qRgba(50, 60, 70, 255));
    Velm::VGLTextureExtrapolator extrapolator(20, 0.15f);
    EXPECT_FALSE(extrapolator.isValid());
    // Starts false, so the true expected below can only come from the call.
    bool failed = false;
    const QImage result = extrapolator.extrapolate(input, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(result, input);
    EXPECT_TRUE(extrapolator.errorMessage().contains("framebuffer")) << extrapolator.errorMessage().toStdString();
}
