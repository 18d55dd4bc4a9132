// The wrapping page's Preferences pop-up as a user meets it on this display
// (translucent with a compositing manager, opaque without), driven through the X
// server: ICP Iterations changed in it, then one click on "Start Wrapping" beyond
// the pop-up's band, the press arriving together with the move there (as a fast
// mouse or a pen makes it). The wrap that click starts runs with the new value, as
// its progress ("round i of n") reports.
#include "WrappingPageTestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/support/XServerUser.h"
#include "tests/wrapping/ProgressRecorder.h"

#include "kit/PluginMenuDialog.h"
#include "kit/PluginSliderInt.h"
#include "kit/VEditInt.h"
#include "modules/wrapping/PluginWrappingSettingsDialog2.h"
#include "modules/wrapping/WrappingParameterFile.h"
#include "services/uiscale/UiScale.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace WrappingPageTest;
using kittest::centreOf;
using Velm::VPointOnTriangle;
using VelmPlugin::PluginSliderInt;
using VelmPlugin::PluginWrappingSettingsDialog2;

namespace {

// Five ICP rounds on one level, each solve cut short: a wrap of a few seconds.
const char* const kFiveRounds = "[wrappingSettings]\nSubdivisions=1\nICP_iterations=5\nOptimization_iterations=2\n"
                                "Max_optimization_iterations=2\n";

class WrappingPopupClick : public Page
{
protected:
    void buildSpheres()
    {
        ASSERT_TRUE(kittest::onTheAskedPopupPath());
        ASSERT_TRUE(user.isValid());
        const WrapTest::Mesh sphere = WrapTest::icosphere(1);
        const WrapTest::Mesh scan = WrapTest::mapped(sphere, [](const QVector3D& v) { return v * 1.1f; });
        const Points points{VPointOnTriangle(0, 0.3f, 0.3f), VPointOnTriangle(23, 0.2f, 0.5f),
                            VPointOnTriangle(47, 0.4f, 0.4f), VPointOnTriangle(71, 0.25f, 0.35f)};
        build(triangleMesh(sphere), triangleMesh(scan), points, points);
        ASSERT_TRUE(kittest::showActive(widget.get()));
        loadPreset(writeTextFile(sandbox.files.path(), "five.ini", kFiveRounds));
        ASSERT_EQ(controller->parameters().nICPIterations, 5);
    }

    kittest::XServerUser user;
};

// The ICP Iterations slider set to 2 by a drag or by typing into its number field,
// then one click on Start Wrapping beyond the pop-up: the pop-up closes accepted and
// the wrap runs two rounds, never "of 5".
TEST_F(WrappingPopupClick, AClickOnStartWrappingBeyondPreferencesWrapsWithTheNewIterations)
{
    buildSpheres();
    int iterationsAtStart = -1;
    QObject::connect(controller.get(), &VelmPlugin::PluginWrappingController::wrappingStarted,
                     [&] { iterationsAtStart = controller->parameters().nICPIterations; });
    struct Case
    {
        const char* name;
        bool typed; // else dragged
    };
    for (const Case& c : {Case{"dragged", false}, Case{"typed", true}}) {
        SCOPED_TRACE(c.name);
        if (c.typed) {
            loadPreset(writeTextFile(sandbox.files.path(), "five.ini", kFiveRounds));
            ASSERT_EQ(controller->parameters().nICPIterations, 5);
        }
        // One per case: a box of the case before may have left its address to this one's.
        MessageBoxes boxes;
        ProgressRecorder progress;
        const int finished = events.count("finish");
        int shownValue = -1;
        bool closed = false;
        bool ran = false;
        PointPageTest::onNextModal([&](QWidget* modal) {
            ran = true;
            auto* dialog = qobject_cast<PluginWrappingSettingsDialog2*>(modal);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
            auto* iterations = qobject_cast<PluginSliderInt*>(dialog->slider(1));
            ASSERT_NE(iterations, nullptr);
            if (c.typed) {
                auto* edit = iterations->findChild<Velm::VEditInt*>();
                user.click(centreOf(iterations));
                ASSERT_TRUE(kittest::waitFor([&] { return edit->hasFocus(); }));
                QTest::keyClicks(edit, "2");
            } else {
                // Two pixels from the lower end of 1 ... 100 over the slider's travel.
                const int y = iterations->height() / 2;
                user.drag(iterations->mapToGlobal(QPoint(dpiScale(8), y)),
                          iterations->mapToGlobal(QPoint(dpiScale(8) + 2, y)));
                ASSERT_TRUE(kittest::waitFor([&] { return iterations->value() == 2; }));
            }
            kittest::screenShot(widget.get(), QStringLiteral("popups-wrapping-iterations-%1").arg(c.name));
            QAbstractButton* start = button("Start Wrapping");
            ASSERT_FALSE(dialog->bandArea().contains(centreOf(start)));
            user.moveAndClick(centreOf(start));
            closed = kittest::waitFor([&] { return !dialog->isVisible(); });
            shownValue = iterations->value();
        });
        user.click(centreOf(button("Preferences")));
        ASSERT_TRUE(kittest::waitFor([&] { return ran; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return events.count("finish") > finished && !QApplication::activeModalWidget(); }, 120000));
        EXPECT_EQ(boxes.shown, QStringList{"Orlim|Wrapping process is finished!"});
        EXPECT_TRUE(closed);
        EXPECT_EQ(shownValue, 2);
        EXPECT_EQ(iterationsAtStart, 2);
        QStringList rounds;
        const QRegularExpression round(QStringLiteral(": round (\\d+ of \\d+)"));
        for (const ProgressRecord& record : progress.all()) {
            const QRegularExpressionMatch match = round.match(record.text);
            if (match.hasMatch())
                rounds.append(match.captured(1));
        }
        rounds.removeDuplicates();
        EXPECT_EQ(rounds, (QStringList{"1 of 2", "2 of 2"}));
    }
}

// A window that Preferences opened, closed with the pointer beyond the pop-up's band:
// the Load file dialog's Cancel, the Save file dialog's Save (a name typed), the OK of
// the message a damaged preset brings, Escape in the Load file dialog with the pointer
// moved away. The pop-up, holding the mouse again (as the X server reports), still
// has ICP Iterations at the 2 dragged into it before, and one click on Start Wrapping
// beyond it closes it accepted and starts a wrap with 2 iterations. Save wrote the 2.
TEST_F(WrappingPopupClick, AClickOnStartWrappingAfterAWindowPreferencesOpenedWrapsWithItsValues)
{
    buildSpheres();
    const QString damaged = writeTextFile(sandbox.files.path(), "damaged.ini",
                                          "[wrappingSettings]\nSubdivisions=4\n"
                                          "x=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
    const QString saved = QDir(sandbox.files.path()).filePath("two.ini");
    int iterationsAtStart = -1;
    QObject::connect(controller.get(), &VelmPlugin::PluginWrappingController::wrappingStarted,
                     [&] { iterationsAtStart = controller->parameters().nICPIterations; });
    enum class Close
    {
        Cancel,
        Save,
        DamagedMessageOk,
        EscapeAway
    };
    struct Case
    {
        const char* name;
        const char* opener;
        Close close;
    };
    const Case cases[] = {
        {"Load, the file dialog's Cancel", "Load", Close::Cancel},
        {"Save, the file dialog's Save", "Save", Close::Save},
        {"Load of a damaged preset, the message's OK", "Load", Close::DamagedMessageOk},
        {"Load, Escape with the pointer away", "Load", Close::EscapeAway},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadPreset(writeTextFile(sandbox.files.path(), "five.ini", kFiveRounds));
        ASSERT_EQ(controller->parameters().nICPIterations, 5);
        kittest::MenuDialogsShown shown(1);
        std::unique_ptr<MessageBoxes> boxes;
        const int started = events.count("started");
        const int finished = events.count("finish");
        iterationsAtStart = -1;
        QString message;
        int windowsClosed = 0;
        bool closedBeyondTheBand = true;
        bool heldAgain = false;
        bool closed = false;
        bool ran = false;
        PointPageTest::onNextModal([&](QWidget* modal) {
            ran = true;
            auto* dialog = qobject_cast<PluginWrappingSettingsDialog2*>(modal);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
            auto* iterations = qobject_cast<PluginSliderInt*>(dialog->slider(1));
            ASSERT_NE(iterations, nullptr);
            const int y = iterations->height() / 2;
            user.drag(iterations->mapToGlobal(QPoint(dpiScale(8), y)),
                      iterations->mapToGlobal(QPoint(dpiScale(8) + 2, y)));
            ASSERT_TRUE(kittest::waitFor([&] { return iterations->value() == 2; }));
            QAbstractButton* opener = nullptr;
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (b->text() == c.opener)
                    opener = b;
            ASSERT_NE(opener, nullptr);
            const QPoint away = widget->mapToGlobal(QPoint(widget->width() - 20, widget->height() - 20));
            const int windows = c.close == Close::DamagedMessageOk ? 2 : 1;
            // The windows run their loops inside the click on the opener: answered from
            // a timer, which does not fire again while it answers one of them.
            QTimer look;
            QList<QWidget*> answered;
            QObject::connect(&look, &QTimer::timeout, [&] {
                auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!window || window == dialog || answered.contains(window) || !window->isVisible()
                    || QApplication::activeWindow() != window)
                    return;
                answered << window;
                QAbstractButton* button = nullptr;
                if (auto* box = qobject_cast<QMessageBox*>(window)) {
                    message = box->text();
                    button = box->button(QMessageBox::Ok);
                } else if (auto* buttons = window->findChild<QDialogButtonBox*>("buttonBox")) {
                    if (c.close == Close::Cancel)
                        button = buttons->button(QDialogButtonBox::Cancel);
                    if (c.close == Close::Save) {
                        PointPageTest::typeFileName(static_cast<QFileDialog*>(window), saved);
                        button = buttons->button(QDialogButtonBox::Save);
                    }
                    if (c.close == Close::DamagedMessageOk) {
                        PointPageTest::typeFileName(static_cast<QFileDialog*>(window), damaged);
                        button = buttons->button(QDialogButtonBox::Open);
                    }
                }
                const QPoint at = button ? centreOf(button) : away;
                closedBeyondTheBand =
                    closedBeyondTheBand && !dialog->bandArea().contains(at) && (button || c.close == Close::EscapeAway);
                user.moveTo(at);
                if (button)
                    user.click(at);
                else
                    user.press(kittest::XServerUser::Key::Escape);
                if (kittest::waitFor([window] { return !window->isVisible(); }))
                    ++windowsClosed;
                else
                    window->reject();
            });
            look.start(20);
            user.click(centreOf(opener));
            kittest::waitFor([&] { return windowsClosed == windows && QApplication::activeModalWidget() == dialog; });
            look.stop();
            heldAgain = kittest::waitFor([&] { return user.pointerGrabbed(); }) && dialog->holdsMouse();
            QAbstractButton* start = button("Start Wrapping");
            if (!dialog->isVisible() || dialog->bandArea().contains(centreOf(start)))
                return;
            boxes = std::make_unique<MessageBoxes>();
            user.click(centreOf(start));
            closed = kittest::waitFor([&] { return !dialog->isVisible(); });
        });
        user.click(centreOf(button("Preferences")));
        ASSERT_TRUE(kittest::waitFor([&] { return ran; }, 20000));
        ASSERT_TRUE(kittest::waitFor([&] { return ran && !QApplication::activeModalWidget(); }, 20000));
        // Only a wrap that started is waited for.
        if (events.count("started") > started) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return events.count("finish") > finished && !QApplication::activeModalWidget(); }, 120000));
        }
        EXPECT_EQ(windowsClosed, c.close == Close::DamagedMessageOk ? 2 : 1);
        EXPECT_TRUE(closedBeyondTheBand);
        EXPECT_TRUE(heldAgain) << "the X server reports no grab";
        EXPECT_TRUE(closed);
        EXPECT_EQ(iterationsAtStart, 2);
        EXPECT_EQ(shown.count(), 1);
        if (c.close == Close::DamagedMessageOk) {
            EXPECT_TRUE(message.contains("is damaged: line 3")) << message.toStdString();
        }
        if (c.close == Close::Save) {
            EXPECT_EQ(Wrapping::readWrappingParameterFile(saved).parameters.nICPIterations, 2);
        }
    }
}

} // namespace
