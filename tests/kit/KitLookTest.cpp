/*
 * Shows the kit's bars, sliders, check boxes and export dialog in real windows at three scale
 * factors, and checks that no text is clipped and that chosen sizes follow the factor. Both tests
 * keep the same order: pin the factor, build the widgets, apply the application look, show the
 * window, and only then measure. Each run also saves a picture named after its factor.
 */
#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginContainerStepsBar.h"
#include "kit/PluginErrorBar.h"
#include "kit/PluginSliderFloat.h"
#include "kit/PluginSliderInt.h"
#include "kit/PluginStatusBar.h"
#include "kit/PluginTextureExportDialog.h"
#include "kit/PluginTopBar.h"

#include "tests/support/WidgetTestSupport.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace VelmPlugin;

namespace {

class TopBar : public PluginTopBar
{
public:
    TopBar()
    {
        // The row has no parent until addLayout hands it to the bar's inherited layout. The
        // stretch takes the spare width, so the two controls stay packed at the start.
        auto* row = new QHBoxLayout;
        row->addWidget(new PluginCheckBox("Wireframe"));
        row->addWidget(new PluginButton("Fit to View"));
        row->addStretch(1);
        m_layout->addLayout(row);
    }
};

using kittest::clippedTexts;

class KitLook : public ::testing::TestWithParam<double>
{};

TEST_P(KitLook, BarsAndControlsShowTheirTextsUnclipped)
{
    const double factor = GetParam();
    // Declared before the panel, so it is destroyed after the panel and its children.
    kittest::PinnedFactor pinned(factor);
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    layout->addWidget(new TopBar);
    auto* quality = new PluginSliderInt("Quality", 0, 100);
    quality->setValue(90);
    auto* strength = new PluginSliderFloat("Smoothness", 0.0f, 10.0f);
    strength->setValue(2.75f);
    layout->addWidget(quality);
    layout->addWidget(strength);
    auto* toggles = new QHBoxLayout;
    auto* flipU = new PluginCheckBox("Flip U");
    flipU->setChecked(true);
    toggles->addWidget(flipU);
    toggles->addWidget(new PluginCheckBox("Flip V"));
    toggles->addStretch(1);
    layout->addLayout(toggles);
    auto* errors = new PluginErrorBar;
    errors->showError(0);
    errors->setErrorText("Wrapping failed: the scan is empty");
    layout->addWidget(errors);
    auto* status = new PluginStatusBar;
    status->onRangeChange("Projecting texture", 0, 4);
    status->onValueChange("Projecting texture", 3);
    layout->addWidget(status);
    auto* steps = new PluginContainerStepsBar(true);
    for (const char* title : {"Select Points", "Wrapping", "Select Component", "Repair Geometry", "Fit Components"})
        steps->addStep(title);
    steps->setCurrentStep(1);
    steps->setPrevEnabled(true);
    layout->addWidget(steps);
    kittest::applyApplicationLook(&panel);
    panel.resize(dpiScale(760), dpiScale(420));
    ASSERT_TRUE(kittest::showActive(&panel));

    // The labelled slider's box and its inner slider grow with the factor.
    EXPECT_EQ(quality->size(), QSize(int(190 * factor), int(22 * factor)));
    // At factor 1.5 the box is 285 by 33 and the inner slider 282 wide: the difference of 2 pixels
    // at factor 1 grows to 3.
    EXPECT_EQ(quality->findChild<QSlider*>()->width(), int(188 * factor));
    // Comparing the joined texts with an empty string makes a failure print the clipped texts
    // themselves.
    EXPECT_EQ(clippedTexts(&panel).join(", ").toStdString(), "") << "factor " << factor;
    kittest::saveShot(&panel, QString("kit-%1").arg(factor));
}

TEST_P(KitLook, ExportDialogShowsItsControlsUnclipped)
{
    const double factor = GetParam();
    kittest::PinnedFactor pinned(factor);
    kittest::IsolatedSettings isolated;
    // The sheet is scaled as this line runs, so the factor must already be pinned.
    PluginTextureExportDialog dialog(dpiScaleStyleSheet(applicationStyleSheet()));
    kittest::applyApplicationLook(&dialog);
    dialog.setTitle("Export Texture");
    ASSERT_TRUE(kittest::showActive(&dialog));
    EXPECT_EQ(clippedTexts(&dialog).join(", ").toStdString(), "") << "factor " << factor;
    // Full-width controls span the slider's width.
    EXPECT_EQ(dialog.exportButton()->width(), dialog.useAlphaBox()->width());
    kittest::saveShot(&dialog, QString("export-dialog-%1").arg(factor));
    dialog.reject();
}

// The sizes checked above are even at factor 1, so 1.5 still gives whole pixels (22 becomes 33).
INSTANTIATE_TEST_SUITE_P(Factors, KitLook, ::testing::Values(1.0, 1.5, 2.0));

} // namespace
