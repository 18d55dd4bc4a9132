/*
 * Checks what the kit carries with it: images at fixed resource paths, the style sheet before and
 * after scaling, and the fonts that stand in for two named families.
 */
#include "kit/KitResources.h"

#include "tests/support/WidgetTestSupport.h"

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(KitResources, ImagesAreCompiledInAtTheirNamesAndSizes)
{
    VelmPlugin::initKitResources();
    struct Case
    {
        const char* path;
        QSize size;
    };
    const Case cases[] = {
        {":/PluginBase/IconError16x16.png", QSize(16, 16)},
        {":/ZBrushStylesheet/Images/NotePrev.png", QSize(48, 48)},
        {":/ZBrushStylesheet/Images/NoteNext_Disabled.png", QSize(48, 48)},
        {":/ZBrushStylesheet/Images/TitlebarClose.png", QSize(28, 28)},
        {":/ZBrushStylesheet/Images/SliderHandle.png", QSize(10, 10)},
        {":/ZBrushStylesheet/Images/SliderGroove.png", QSize(12, 3)},
    };
    // An image that cannot be loaded is null and has size 0 by 0, so a wrong path fails here as a
    // size mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(QImage(c.path).size(), c.size) << c.path;
}

TEST(KitResources, StyleSheetScalesAsOneText)
{
    const QString sheet = VelmPlugin::applicationStyleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(sheet.contains("VelmPlugin--PluginSlider"));
    EXPECT_TRUE(sheet.contains("font-size: 12px;"));
    kittest::PinnedFactor factor(1.5);
    const QString scaled = dpiScaleStyleSheet(sheet);
    // At 1.5, 12 pixels become 18 and 190 become 285, while the numbers in a colour must stay as
    // they are.
    EXPECT_TRUE(scaled.contains("font-size: 18px;"));
    EXPECT_TRUE(scaled.contains("min-width: 285px;"));
    EXPECT_TRUE(scaled.contains("rgb(255,145,40)"));
}

TEST(KitResources, NamedFamiliesMapToTheBundledFonts)
{
    ASSERT_TRUE(VelmPlugin::installApplicationFonts());
    // QFontInfo reports the family actually matched; QFont::family() would only echo the requested
    // name.
    EXPECT_EQ(QFontInfo(QFont("Gadugi")).family(), QString("Noto Sans"));
    EXPECT_EQ(QFontInfo(QFont("Arial")).family(), QString("Liberation Sans"));
}

} // namespace
