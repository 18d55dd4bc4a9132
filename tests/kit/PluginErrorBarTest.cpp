/*
 * Checks which of the error bar's three rows are visible after each call. Rows 0 and 1 carry fixed
 * messages and are switched on by number through showError, while row 2 takes free text through
 * setErrorText and is the one clearErrors hides.
 */
#include "kit/PluginErrorBar.h"

#include "tests/support/WidgetTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

using VelmPlugin::PluginErrorBar;

namespace {

// isVisible() is true only when the parents are shown as well, so the bar must be on screen before
// this says anything about its rows.
QVector<bool> shownRows(const PluginErrorBar& bar)
{
    QVector<bool> shown;
    for (VelmPlugin::ErrorFrame* row : bar.rows())
        shown.append(row->isVisible());
    return shown;
}

TEST(ErrorBarRows, FixedRowsStayAndTheFreeRowComesAndGoes)
{
    kittest::PinnedFactor factor(1.0);
    PluginErrorBar bar;
    kittest::applyApplicationLook(&bar);
    bar.resize(600, 120);
    ASSERT_TRUE(kittest::showActive(&bar));
    ASSERT_EQ(bar.rows().size(), 3);
    EXPECT_EQ(shownRows(bar), QVector<bool>({false, false, false}));
    EXPECT_EQ(bar.rows().at(0)->textLabel()->text(), QString("The basemesh and reference have no intersections"));
    EXPECT_TRUE(bar.rows().at(1)->textLabel()->text().startsWith("The basemesh has higher"));

    bar.showError(1);
    // Needs no showError(2): setting the text brings up row 2 by itself.
    bar.setErrorText("Wrapping failed: the scan is empty");
    EXPECT_EQ(shownRows(bar), QVector<bool>({false, true, true}));
    kittest::saveShot(&bar, "error-bar");

    bar.clearErrors();
    // Row 1 outlasts the clearing; only the free row goes, and its text with it.
    EXPECT_EQ(shownRows(bar), QVector<bool>({false, true, false}));
    EXPECT_TRUE(bar.rows().at(2)->textLabel()->text().isEmpty());

    // An empty message still shows the row, with only its icon.
    bar.setErrorText(QString());
    EXPECT_EQ(shownRows(bar), QVector<bool>({false, true, true}));
    bar.showError(0);
    bar.clearErrors();
    // Showing row 0 leaves row 1 on, so fixed rows add up rather than replace each other.
    EXPECT_EQ(shownRows(bar), QVector<bool>({true, true, false}));
}

// The window passes the number it is given straight through: one that names
// no row must not read past the three rows.
TEST(ErrorBarRows, NumberOutsideTheRowsShowsNothing)
{
    kittest::PinnedFactor factor(1.0);
    PluginErrorBar bar;
    kittest::applyApplicationLook(&bar);
    bar.resize(600, 120);
    ASSERT_TRUE(kittest::showActive(&bar));
    // One below the first row, one just past the last (valid numbers are 0 to 2) and one far
    // beyond.
    for (int index : {-1, 3, 1000})
        bar.showError(index);
    EXPECT_EQ(shownRows(bar), QVector<bool>({false, false, false}));
}

TEST(ErrorBarRows, IconIsDrawn)
{
    // Never shown: the icon has to be in place once the bar is constructed.
    PluginErrorBar bar;
    const QLabel* icon = nullptr;
    for (QLabel* label : bar.rows().at(0)->findChildren<QLabel*>()) {
        // A label that holds only text returns a null pixmap, which singles out the icon's label
        // in the row.
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            icon = label;
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).size(), QSize(16, 16));
}

} // namespace
