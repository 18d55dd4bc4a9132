#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "services/uiscale/PluginCursor.h"

#include "tests/support/WidgetTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VelmPlugin::PluginButton;
using VelmPlugin::PluginCheckBox;

namespace {

bool sameCursor(const QCursor& a, const QCursor& b)
{
    return a.hotSpot() == b.hotSpot() && a.pixmap().toImage() == b.pixmap().toImage();
}

TEST(PluginButtonCursor, DisabledButtonShowsTheGreyArrow)
{
    PluginButton button("Done");
    EXPECT_TRUE(sameCursor(button.cursor(), pluginCursor(PluginCursorStandard)));
    button.setEnabled(false);
    EXPECT_TRUE(sameCursor(button.cursor(), pluginCursor(PluginCursorStandardDisabled)));
    button.setEnabled(true);
    EXPECT_TRUE(sameCursor(button.cursor(), pluginCursor(PluginCursorStandard)));
    EXPECT_FALSE(sameCursor(pluginCursor(PluginCursorStandard), pluginCursor(PluginCursorStandardDisabled)));
}

TEST(PluginButtonClicks, ClickReportsAndNeverTakesTheFocus)
{
    QWidget window;
    auto* button = new PluginButton("Export", &window);
    auto* toggle = new PluginCheckBox("Flip U", &window);
    toggle->move(0, 40);
    ASSERT_TRUE(kittest::showActive(&window));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(button->hasFocus());
    EXPECT_FALSE(toggle->hasFocus());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
}

} // namespace
