#include "services/uiscale/PluginCursor.h"
#include "services/uiscale/UiScale.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

struct Expected
{
    int index;
    int hotX; // in the pixels of the 32x32 image
    int hotY;
};

const Expected expected[] = {
    {PluginCursorStandard, 12, 7}, {PluginCursorStandardDisabled, 12, 7}, {PluginCursorCross, 16, 16},
    {PluginCursorMenu, 7, 3},      {PluginCursorHArrow, 15, 15},          {PluginCursorRotate, 16, 16},
};

// The table is filled once per process, with the factor of the first call: the
// test pins 1.5 before anything asks for a cursor.
TEST(PluginCursorTable, ImagesAndHotSpotsGrowWithTheFirstFactor)
{
    overrideDpiScaleFactor(1.5);
    for (const Expected& e : expected) {
        const QCursor cursor = pluginCursor(e.index);
        const QPixmap pixmap = cursor.pixmap();
        ASSERT_FALSE(pixmap.isNull()) << "cursor " << e.index;
        EXPECT_EQ(pixmap.size(), QSize(32, 32)) << "cursor " << e.index;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 1.0 / 1.5) << "cursor " << e.index;
        EXPECT_EQ(cursor.hotSpot(), QPoint(int(e.hotX * 1.5), int(e.hotY * 1.5))) << "cursor " << e.index;
    }

    // A later factor does not rebuild the table.
    overrideDpiScaleFactor(2.0);
    EXPECT_EQ(pluginCursor(PluginCursorCross).hotSpot(), QPoint(24, 24));
    overrideDpiScaleFactor(0.0);
}

TEST(PluginCursorTable, HotSpotLiesOnTheDrawing)
{
    for (const Expected& e : expected) {
        const QImage image = pluginCursor(e.index).pixmap().toImage();
        ASSERT_FALSE(image.isNull());
        // The tip or centre is drawn, so the pointer shows where it acts.
        EXPECT_GT(qAlpha(image.pixel(e.hotX, e.hotY)), 100) << "cursor " << e.index;
        // Most of the image is transparent around the drawing.
        EXPECT_EQ(qAlpha(image.pixel(0, 31)), 0) << "cursor " << e.index;
    }

    if (qEnvironmentVariableIsSet("ORLIM_SCREENSHOT_DIR")) {
        QImage sheet(6 * 32 * 4, 32 * 4, QImage::Format_ARGB32);
        sheet.fill(QColor(90, 90, 90));
        QPainter painter(&sheet);
        for (const Expected& e : expected) {
            QImage image = pluginCursor(e.index).pixmap().toImage();
            image.setDevicePixelRatio(1.0);
            painter.drawImage(QRect(e.index * 128, 0, 128, 128), image);
            painter.fillRect(QRect(e.index * 128 + e.hotX * 4, e.hotY * 4, 4, 4), Qt::red);
        }
        painter.end();
        sheet.save(qEnvironmentVariable("ORLIM_SCREENSHOT_DIR") + "/cursors.png");
    }
}

} // namespace
