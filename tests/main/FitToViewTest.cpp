// Fit to View (the View menu's F, pressed over a 3D view) in the program's window on a
// base mesh of two components far apart, the second one chosen. The pages that show
// only the chosen component frame it (with the scan where they show the scan too); the
// pages that show every component frame them all. Checked on each view's camera
// against boxes taken from the files the host handed over, and on where the drawn
// pixels lie in the view's framebuffer.
#include "tests/modules/pointcorrespondence/gui/PointPageTestSupport.h"

#include "exchange/HostStartup.h"
#include "gl/VCamera3D.h"
#include "kit/KitResources.h"
#include "kit/PluginContainerStepsBar.h"
#include "mesh/GoZMeshData.h"
#include "modules/components/PluginComponentSelectionWidget.h"
#include "modules/components/PluginComponentsBar.h"
#include "modules/lattice/PluginLatticeWidget.h"
#include "modules/wrapping/PluginWrappingWidget.h"
#include "shell/ControllerMain.h"
#include "shell/WindowMain.h"
#include "tests/main/WindowSteps.h"
#include "tests/support/GoZResultChecks.h"
#include "tests/support/TestMeshes.h"

#include <QComboBox>
#include <QCursor>
#include <QOpenGLWidget>
#include <QProcess>
#include <QVector3D>

#include <algorithm>
#include <limits>

namespace {

constexpr int kFitHangLimit = 300000;
// Where the first component is moved to; the second one stays on the scan.
const QVector3D kFarOffset(-7.0f, 0.0f, 0.0f);

struct Box
{
    QVector3D low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max()};
    QVector3D high{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                   -std::numeric_limits<float>::max()};

    void add(const QVector3D& p)
    {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    Box joined(const Box& other) const
    {
        Box both = *this;
        both.add(other.low);
        both.add(other.high);
        return both;
    }
    QVector3D centre() const { return 0.5f * (low + high); }
};

Box boxOf(const QVector<QVector3D>& points)
{
    Box box;
    for (const QVector3D& p : points)
        box.add(p);
    return box;
}

// The pixels of a view's image that differ from the background: the background is a
// vertical gradient, so each row is compared with its own left-most pixel.
QRect drawnRect(const QImage& image)
{
    QRect drawn;
    for (int y = 0; y < image.height(); ++y) {
        const QColor background = image.pixelColor(0, y);
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 24)
                drawn |= QRect(x, y, 1, 1);
        }
    }
    return drawn;
}

// The sample set-up with a base mesh of two components: the sample's base moved by
// kFarOffset, followed by an unmoved copy lying on the scan.
class WindowFitToView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QStringList arguments = {"--out", m_root.path(), "--base-divisions", "4", "--scan-divisions", "10"};
        ASSERT_EQ(QProcess::execute(ORLIM_MAKE_SAMPLE_TOOL, arguments), 0);
        const QString basePath = m_root.filePath("exchange/Base.GoZ");
        GoZMeshData record;
        ASSERT_TRUE(record.load(basePath.toUtf8().constData()));
        const int n = record.vertexCount;
        testsupport::appendMovedCopy(record, QVector3D());
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                record.vertices[3 * i + k] += kFarOffset[k];
        ASSERT_TRUE(record.save(basePath.toUtf8().constData()));

        const QVector<QVector3D> base =
            testbytes::positionsOf(testbytes::goZChunks(testbytes::readFile(basePath))[testbytes::kVerticesTag]);
        ASSERT_EQ(base.size(), 2 * n);
        m_far = boxOf(base.mid(0, n));
        m_chosen = boxOf(base.mid(n));
        m_scan = boxOf(testbytes::positionsOf(
            testbytes::goZChunks(testbytes::readFile(m_root.filePath("exchange/Scan.GoZ")))[testbytes::kVerticesTag]));
        ASSERT_NO_FATAL_FAILURE(start());
    }

    void TearDown() override
    {
        m_controller.reset();
        m_window.reset();
    }

    void start()
    {
        m_session.applicationFolder = m_root.filePath("app");
        for (const StartupStep& step : startupSteps(false)) {
            const StartupCheck check = step.run(m_session);
            ASSERT_TRUE(check.ok || !check.fatal) << check.text.toStdString() << " " << check.detail.toStdString();
        }
        m_window = std::make_unique<VelmPlugin::WindowMain>(true, false);
        m_window->setAppStyleSheet(VelmPlugin::applicationStyleSheet());
        m_controller = std::make_unique<VelmPlugin::ControllerMain>(
            m_window.get(), PluginAppInfo("Pelorin", "Orlim"), 0, QOpenGLContext::globalShareContext(), nullptr,
            m_session.applicationFolder, m_session.exchangeFolder, m_session.subtoolFiles, m_session.textureFlags,
            m_session.viewportParams, m_session.data.release());
        m_window->show();
        emit m_window->windowShown();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kFitHangLimit));
        // The View menu's shortcuts act in the active window only.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get(), kFitHangLimit));
    }

    template <typename Widget>
    Widget* page() const
    {
        auto* found = m_window->findChild<Widget*>();
        EXPECT_NE(found, nullptr);
        return found;
    }

    // Chooses the second component as a user does with the keyboard: the drop-down
    // list's Down key.
    void chooseSecondComponent()
    {
        QComboBox* combo = page<VelmPlugin::PluginComponentsBar>()->comboBox();
        ASSERT_EQ(combo->count(), 2);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), 1);
    }

    void goTo(const QString& title) { WindowSteps::goTo(*m_window, title); }

    // Puts the mouse over the view (the points page fits the side under it) and presses F there.
    static void pressF(QOpenGLWidget* view)
    {
        const QPoint inside = view->mapToGlobal(view->rect().center());
        QCursor::setPos(inside);
        EXPECT_TRUE(QTest::qWaitFor([inside] { return QCursor::pos() == inside; }, kFitHangLimit));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F);
        QCoreApplication::processEvents();
    }

    // Pans the view as a user does, dragging with Alt held from a spot beside the meshes,
    // so that Fit to View has something to mend.
    static void panAway(QOpenGLWidget* view, const Velm::VCamera3D* camera)
    {
        const QVector3D pivot = camera->pivot();
        const QPoint from(8, 8);
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::LeftButton, Qt::AltModifier, from);
        for (int step = 1; step <= 3; ++step)
            QTest::mouseMove(view, from + QPoint(30 * step, 20 * step));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::AltModifier, from + QPoint(90, 60));
        ASSERT_GT((camera->pivot() - pivot).length(), 0.5f);
    }

    // The drawn pixels lie in the middle of the view and fill a good part of it.
    static void expectDrawnCentred(QOpenGLWidget* view, const QString& name)
    {
        const QImage image = view->grabFramebuffer();
        PointPageTest::saveScreenshot(image, name);
        const QRect drawn = drawnRect(image);
        ASSERT_FALSE(drawn.isEmpty()) << name.toStdString();
        const QPointF offCentre = QRectF(drawn).center() - QRectF(image.rect()).center();
        EXPECT_LE(std::abs(offCentre.x()), 3.0) << name.toStdString();
        EXPECT_LE(std::abs(offCentre.y()), 3.0) << name.toStdString();
        const int smaller = std::min(image.width(), image.height());
        EXPECT_GE(std::max(drawn.width(), drawn.height()), 0.4 * smaller) << name.toStdString();
        EXPECT_TRUE(image.rect().adjusted(1, 1, -1, -1).contains(drawn)) << name.toStdString();
    }

    PointPageTest::SettingsSandbox m_settings;
    QTemporaryDir m_root;
    HostSession m_session;
    std::unique_ptr<VelmPlugin::WindowMain> m_window;
    std::unique_ptr<VelmPlugin::ControllerMain> m_controller;
    Box m_far;
    Box m_chosen;
    Box m_scan;
};

TEST_F(WindowFitToView, PointsPageFramesTheChosenComponentAndTheComponentPageFramesAll)
{
    auto* components = page<VelmPlugin::PluginComponentSelectionWidget>();
    ASSERT_NE(components, nullptr);
    pressF(components->viewport());
    PointPageTest::expectNear(components->camera()->pivot(), m_far.joined(m_chosen).centre());

    ASSERT_NO_FATAL_FAILURE(chooseSecondComponent());
    goTo("Select Points");
    auto* points = page<VelmPlugin::PluginPointCorrespondenceWidget>();
    ASSERT_NE(points, nullptr);
    ASSERT_TRUE(points->isVisible());
    VelmPlugin::PluginPointSelectionWidget* base = points->side(0);
    // Entered after the choice, the view shows the chosen component framed.
    PointPageTest::expectNear(base->camera()->pivot(), m_chosen.centre());
    expectDrawnCentred(base->viewport(), "framing-points-entered");
    ASSERT_NO_FATAL_FAILURE(panAway(base->viewport(), base->camera()));
    pressF(base->viewport());
    PointPageTest::expectNear(base->camera()->pivot(), m_chosen.centre());
    expectDrawnCentred(base->viewport(), "framing-points-base");
    PointPageTest::saveScreenshot(m_window->grab().toImage(), "framing-points-window");

    VelmPlugin::PluginPointSelectionWidget* scan = points->side(1);
    pressF(scan->viewport());
    PointPageTest::expectNear(scan->camera()->pivot(), m_scan.centre());
    expectDrawnCentred(scan->viewport(), "framing-points-scan");
}

TEST_F(WindowFitToView, WrappingPageFramesTheChosenComponentWithTheScanAndTheLatticePageFramesAll)
{
    ASSERT_NO_FATAL_FAILURE(chooseSecondComponent());
    goTo("Wrapping");
    auto* wrapping = page<VelmPlugin::PluginWrappingWidget>();
    ASSERT_NE(wrapping, nullptr);
    ASSERT_TRUE(wrapping->isVisible());
    // Without points there is no alignment: the base mesh is drawn where it lies.
    ASSERT_TRUE(wrapping->transform().isIdentity());
    PointPageTest::expectNear(wrapping->camera()->pivot(), m_chosen.joined(m_scan).centre());
    ASSERT_NO_FATAL_FAILURE(panAway(wrapping->viewport(), wrapping->camera()));
    pressF(wrapping->viewport());
    PointPageTest::expectNear(wrapping->camera()->pivot(), m_chosen.joined(m_scan).centre());
    expectDrawnCentred(wrapping->viewport(), "framing-wrapping");
    PointPageTest::saveScreenshot(m_window->grab().toImage(), "framing-wrapping-window");

    goTo("Fit Components");
    auto* lattice = page<VelmPlugin::PluginLatticeWidget>();
    ASSERT_NE(lattice, nullptr);
    pressF(lattice->viewport());
    PointPageTest::expectNear(lattice->camera()->pivot(), m_far.joined(m_chosen).centre());
}

} // namespace
