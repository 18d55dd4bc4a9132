#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginContainerStepsBar.h"
#include "kit/WindowHeaderButtons.h"
#include "services/uiscale/PluginCursor.h"

#include "tests/support/WidgetTestSupport.h"

#include <QEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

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

// Counts a widget's paints, and how many had come when the button's click was reported.
class PaintsAroundTheClick : public QObject
{
public:
    explicit PaintsAroundTheClick(QAbstractButton* button)
    {
        button->installEventFilter(this);
        QObject::connect(button, &QAbstractButton::clicked, this, [this] { atTheClick = paints; });
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
    int atTheClick = -1;
};

struct ClickCase
{
    const char* name;
    // Puts the button into the window and answers it.
    std::function<QAbstractButton*(QVBoxLayout& layout)> place;
    bool drawnBeforeTheClick;
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginButtonDrawing : public ::testing::TestWithParam<ClickCase>
{};

// Qt's buttons repaint at the press and again right before they report the click, and
// in a window with 3D views each repaint composes the whole window anew: a software
// renderer on a busy machine took some 120 ms for the two before Cancel could hide the
// window. The buttons whose click takes the window away report the click before they
// are drawn, and are drawn pressed and released after it, with the next repaint; any
// other button keeps Qt's order, so its pressed look shows during a long click.
TEST_P(PluginButtonDrawing, AClickThatTakesTheWindowAwayComesBeforeAnyDrawing)
{
    const ClickCase& c = GetParam();
    kittest::PinnedFactor factor(1.0);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QAbstractButton* button = c.place(*layout);
    kittest::applyApplicationLook(&window);
    window.resize(700, 160);
    ASSERT_TRUE(kittest::showActive(&window));
    // Drawn once shown; what comes after is the click's.
    ASSERT_TRUE(kittest::waitFor([&] { return button->isVisible(); }));
    QTest::qWait(50);
    PaintsAroundTheClick paints(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_GE(paints.atTheClick, 0) << "no click";
    if (c.drawnBeforeTheClick) {
        EXPECT_GE(paints.atTheClick, 1);
    } else {
        EXPECT_EQ(paints.atTheClick, 0);
        EXPECT_TRUE(kittest::waitFor([&] { return paints.paints > 0; })) << "not drawn after the click";
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, PluginButtonDrawing,
                         ::testing::Values(ClickCase{"AnyButton",
                                                     [](QVBoxLayout& layout) {
                                                         auto* button = new PluginButton("Start Wrapping");
                                                         layout.addWidget(button);
                                                         return button;
                                                     },
                                                     true},
                                           ClickCase{"StepsBarCancel",
                                                     [](QVBoxLayout& layout) -> QAbstractButton* {
                                                         auto* bar = new VelmPlugin::PluginContainerStepsBar(true);
                                                         layout.addWidget(bar);
                                                         for (PluginButton* button : bar->findChildren<PluginButton*>())
                                                             if (button->text() == "Cancel")
                                                                 return button;
                                                         return nullptr;
                                                     },
                                                     false},
                                           ClickCase{"TitleBarClose",
                                                     [](QVBoxLayout& layout) -> QAbstractButton* {
                                                         auto* buttons = new VelmPlugin::WindowHeaderButtons;
                                                         layout.addWidget(buttons);
                                                         return buttons->closeButton();
                                                     },
                                                     false}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

} // namespace
