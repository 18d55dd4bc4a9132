/*
 * Checks the base class of the plugin pages through a small subclass: when a stored error is
 * reported, how far a title or hint travels, and when a GL context can be made current. Two short
 * tests at the end cover the top bar's layout and the controller's construction. Pages that need
 * no GL are built with a null context and surface.
 */
#include "kit/PluginContextWidget.h"
#include "kit/PluginContextController.h"
#include "kit/PluginTopBar.h"

#include "tests/support/WidgetTestSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using VelmPlugin::PluginContextWidget;

namespace {

// Supplies the overrides that let the base class be instantiated. The viewport is added by a
// separate call, so that a test can set a hint both before and after it exists.
class Page : public PluginContextWidget
{
public:
    using PluginContextWidget::PluginContextWidget;
    void addViewport() { m_viewport = new QWidget(this); }
    QWidget* viewport() const { return m_viewport; }
    void updateWidget() override { ++updates; }
    void fitToView() override {}
    int updates = 0;
};

TEST(ContextWidgetErrors, ShowErrorReportsTheStoredTextEveryTime)
{
    Page page(nullptr, nullptr);
    QSignalSpy errors(&page, &PluginContextWidget::setError);
    page.showError();
    EXPECT_TRUE(errors.isEmpty());
    page.setErrorText("The scan has no faces");
    // Storing a text sends nothing; the signal waits for showError.
    EXPECT_TRUE(errors.isEmpty());
    page.showError();
    page.showError();
    ASSERT_EQ(errors.size(), 2);
    // The second report carries the same text, so showing an error does not use it up.
    EXPECT_EQ(errors.at(1).at(0).toString(), QString("The scan has no faces"));
    page.setErrorText(QString());
    page.showError();
    // The count stays at 2: with the text emptied, showError is silent again.
    EXPECT_EQ(errors.size(), 2);
}

TEST(ContextWidgetText, TitleAndHintReachTheStepButtonAndStatusTips)
{
    Page page(nullptr, nullptr);
    EXPECT_EQ(page.title(), QString("widget"));
    page.setTitle("Wrapping");
    EXPECT_EQ(page.title(), QString("Wrapping"));

    page.setHintText("Drag to rotate");
    EXPECT_EQ(page.statusTip(), QString("Drag to rotate"));
    page.addViewport();
    // The earlier hint is not handed to a viewport added later. It takes the next setHintText to
    // reach it.
    EXPECT_TRUE(page.viewport()->statusTip().isEmpty());
    page.setHintText("Click to pick");
    EXPECT_EQ(page.hintText(), QString("Click to pick"));
    EXPECT_EQ(page.statusTip(), QString("Click to pick"));
    EXPECT_EQ(page.viewport()->statusTip(), QString("Click to pick"));
}

TEST(ContextWidgetGL, MakeCurrentSucceedsOnlyWithAUsableContext)
{
    Page none(nullptr, nullptr);
    EXPECT_FALSE(none.makeCurrent());

    QOffscreenSurface surface;
    surface.create();
    // create() is never called on this context, so it is a non-null pointer that still cannot be
    // made current.
    QOpenGLContext notCreated;
    Page broken(&notCreated, &surface);
    EXPECT_FALSE(broken.makeCurrent());

    QOpenGLContext context;
    // Sharing has to be set before create(), since it takes effect only there.
    context.setShareContext(QOpenGLContext::globalShareContext());
    ASSERT_TRUE(context.create());
    Page page(&context, &surface);
    EXPECT_TRUE(page.makeCurrent());
    EXPECT_EQ(QOpenGLContext::currentContext(), &context);
    context.doneCurrent();
}

TEST(TopBar, IsMarkedForTheStyleSheetAndSpacedByTheFactor)
{
    // Deriving gives the test access to the layout member that the bar keeps for its subclasses.
    struct Bar : VelmPlugin::PluginTopBar
    {
        QVBoxLayout* rows() const { return m_layout; }
    };
    // Pinned before the bar is built. At factor 2 the spacing below is 4, that is 2 pixels per
    // unit of the factor.
    kittest::PinnedFactor factor(2.0);
    Bar bar;
    EXPECT_EQ(bar.property("PluginTopBar"), QVariant(true));
    ASSERT_EQ(bar.layout(), bar.rows());
    EXPECT_EQ(bar.rows()->spacing(), 4);
    EXPECT_EQ(bar.rows()->contentsMargins(), QMargins());
}

TEST(ContextController, IsAPlainObjectBase)
{
    VelmPlugin::PluginContextController controller;
    EXPECT_EQ(controller.parent(), nullptr);
}

} // namespace
