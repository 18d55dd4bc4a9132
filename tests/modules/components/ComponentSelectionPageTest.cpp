#include "tests/modules/MeshPageFixture.h"
#include "tests/support/WidgetTestSupport.h"

#include "kit/PluginStatusBar.h"
#include "modules/components/PluginComponentSelectionController.h"
#include "modules/components/PluginComponentSelectionWidget.h"
#include "modules/components/PluginComponentsBar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using VelmPlugin::PluginComponentsBar;
using VelmPlugin::PluginComponentSelectionController;
using VelmPlugin::PluginComponentSelectionWidget;

constexpr int kGrid = 2;

class ComponentPage : public PageTest::MeshPageFixture
{
protected:
    void SetUp() override
    {
        MeshPageFixture::SetUp();
        if (IsSkipped())
            return;
        base = PageTest::separateGrids(3, kGrid);
        geometry = std::make_unique<Velm::VGLSharedGeometry>(base, shared());
        bar = new PluginComponentsBar;
        // As the main window holds a page: the status line above it, listening to the
        // status tips of the window.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        status = new VelmPlugin::PluginStatusBar;
        layout->addWidget(status);
        widget = std::make_unique<PluginComponentSelectionWidget>(
            &base, geometry.get(), shared()->context(), shared()->surface(), factory(), camera(), bar, window.get());
        layout->addWidget(widget.get());
        window->installEventFilter(status);
        controller = std::make_unique<PluginComponentSelectionController>(&base, widget.get());
        // As the mode controller wires the page.
        QObject::connect(controller.get(), &PluginComponentSelectionController::haveSetPoints,
                         [this] { return pointsPlaced; });
        QObject::connect(controller.get(), &PluginComponentSelectionController::toClearPoints,
                         [this] { events << "clear"; });
        QObject::connect(controller.get(), &PluginComponentSelectionController::componentChanged,
                         [this](QVector<bool> mask) {
                             events << "mask";
                             masks << mask;
                         });
        window->resize(640, 440);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        widget->fitToView();
        widget->updateWidget();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        controller.reset();
        widget.reset();
        window.reset();
        geometry.reset();
        MeshPageFixture::TearDown();
    }

    QComboBox* combo() const { return bar->comboBox(); }
    // Chooses an entry as a user does: opens the drop-down list, moves the mouse onto
    // the entry and clicks it. The list takes a release only once the mouse has moved
    // away from where it opened the list (or after the double-click interval): a
    // click on the spot of the opening press is the press's own release.
    //
    // The window takes the keyboard focus first, as a window manager gives it on a
    // click. Without one (as on Xvfb) a list or a message box that closes leaves the
    // focus on no window of this program, and 100 ms later Qt takes the program for
    // inactive and closes every open list: one opened in between closed unchosen.
    void choose(int index)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->windowHandle())) << "the window did not take the focus";
        QTest::mouseClick(combo(), Qt::LeftButton);
        QAbstractItemView* list = combo()->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        // A list that closed again before its entry is clicked fails here, not later as
        // a choice that was never made.
        ASSERT_TRUE(list->window()->isVisible()) << "the drop-down list did not open";
        const QPoint entry = list->visualRect(list->model()->index(index, 0)).center();
        ASSERT_GT(
            (list->viewport()->mapToGlobal(entry) - combo()->mapToGlobal(combo()->rect().center())).manhattanLength(),
            9)
            << "the entry lies under the opening press";
        QMouseEvent move(QEvent::MouseMove, entry, list->viewport()->mapToGlobal(entry), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry);
        // The list closed on the entry clicked, not on the one it opened with.
        EXPECT_EQ(list->currentIndex().row(), index) << "the list closed on another entry";
        EXPECT_FALSE(list->window()->isVisible());
    }
    QVector<bool> maskOf(int component) const
    {
        const int perGrid = kGrid * kGrid;
        QVector<bool> mask(base.polygonCount(), false);
        for (int p = component * perGrid; p < (component + 1) * perGrid; ++p)
            mask[p] = true;
        return mask;
    }
    QImage frame() { return widget->viewport()->grabFramebuffer(); }
    QColor colourAt(const QImage& image, int component)
    {
        const QPoint at = pixelOf(widget->viewport(), widget->camera(),
                                  PageTest::gridCentre(component, kGrid) + QVector3D(0.25f, 0.25f, 0));
        return image.pixelColor(at);
    }

    GeometryStack2::GeomStackTriangulated base;
    std::unique_ptr<Velm::VGLSharedGeometry> geometry;
    std::unique_ptr<QWidget> window;
    VelmPlugin::PluginStatusBar* status = nullptr;
    PluginComponentsBar* bar = nullptr;
    std::unique_ptr<PluginComponentSelectionWidget> widget;
    std::unique_ptr<PluginComponentSelectionController> controller;
    bool pointsPlaced = false;
    QStringList events;
    QVector<QVector<bool>> masks;
};

TEST_F(ComponentPage, ListsOneEntryPerComponentAndStartsOnTheFirst)
{
    EXPECT_EQ(controller->componentCount(), 3);
    ASSERT_EQ(combo()->count(), 3);
    EXPECT_EQ(combo()->itemText(0), "Component 1");
    EXPECT_EQ(combo()->itemText(2), "Component 3");
    EXPECT_EQ(combo()->currentIndex(), 0);
    EXPECT_EQ(controller->currentComponent(), 0);
    EXPECT_EQ(controller->selectedPolygons(), maskOf(0));
    EXPECT_EQ(widget->title(), "Select Component");
    EXPECT_EQ(widget->hintText(), "The basemesh consists of 3 disconnected components. Orlim can only process a single "
                                  "component at a time. Please select a component from a drop-down list.");
    // Nothing was wired during construction; sendCurrentComponent starts the receivers.
    EXPECT_TRUE(events.isEmpty());
    controller->sendCurrentComponent();
    ASSERT_EQ(masks.size(), 1);
    EXPECT_EQ(masks[0], maskOf(0));
}

// The program names itself Orlim in the hint, as everywhere on screen.
TEST_F(ComponentPage, TheHintShowsInTheStatusLineWhileTheMouseIsOverTheView)
{
    kittest::applyApplicationLook(window.get());
    QTest::mouseMove(window.get(), QPoint(2, 2));
    QTest::mouseMove(widget->viewport(), widget->viewport()->rect().center());
    ASSERT_TRUE(kittest::waitFor([&] { return status->text() == widget->hintText(); })) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("Orlim can only process a single component at a time"));
    kittest::saveShot(window.get(), "component-page-hint");
}

TEST_F(ComponentPage, ChoosingAnotherComponentHighlightsItAndSendsItsMaskOnce)
{
    const QImage before = frame();
    PageTest::saveScreenshot(before, "component-page-first");
    choose(2);
    EXPECT_EQ(events, QStringList{"mask"});
    ASSERT_EQ(masks.size(), 1);
    EXPECT_EQ(masks[0], maskOf(2));
    EXPECT_EQ(controller->currentComponent(), 2);
    const QImage after = frame();
    PageTest::saveScreenshot(after, "component-page-third");
    PageTest::saveScreenshot(widget->grab().toImage(), "component-page-whole");
    // The highlight moved from the first grid to the third; the middle one stayed as it was.
    EXPECT_NE(colourAt(before, 0), colourAt(after, 0));
    EXPECT_NE(colourAt(before, 2), colourAt(after, 2));
    EXPECT_EQ(colourAt(before, 1), colourAt(after, 1));
    EXPECT_EQ(colourAt(after, 2), colourAt(before, 0));

    // The component already shown: nothing happens.
    pointsPlaced = true;
    controller->setComponentInd(2);
    EXPECT_EQ(events, QStringList{"mask"});
}

TEST_F(ComponentPage, WithPointsPlacedAChangeAsksAndOnlyOkClearsThePointsFirst)
{
    pointsPlaced = true;
    struct Case
    {
        QMessageBox::StandardButton answer;
        QStringList events;
        int component;
    };
    const Case cases[] = {{QMessageBox::Cancel, {}, 0}, {QMessageBox::Ok, {"clear", "mask"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        events.clear();
        QString question;
        PageTest::onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            question = box->text() + "|" + box->informativeText();
            QTest::mouseClick(box->button(c.answer), Qt::LeftButton);
        });
        choose(1);
        EXPECT_EQ(question, "You have set points for components.|If you would like to choose another components, "
                            "points will be reset.\n");
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(controller->currentComponent(), c.component);
        EXPECT_EQ(combo()->currentIndex(), c.component);
        EXPECT_EQ(controller->selectedPolygons(), maskOf(c.component));
    }
}

TEST_F(ComponentPage, ViewMenuWireframeSwitchChangesTheBaseMeshOnly)
{
    PluginGLVisualParams params;
    params.setWireframeBase(false);
    widget->onVisualParamsChange(params);
    EXPECT_FALSE(widget->baseGeom()->wireframeVisible());
    EXPECT_TRUE(widget->highlightGeom()->wireframeVisible());
}

} // namespace

TEST(ComponentsBar, EveryLabelShowsWholeAtEveryScale)
{
    auto makeBar = [] {
        auto* bar = new VelmPlugin::PluginComponentsBar;
        bar->setComponentCount(56);
        return bar;
    };
    EXPECT_EQ(kittest::clippedBarTexts(makeBar, "components-bar").join(", ").toStdString(), "");
}
