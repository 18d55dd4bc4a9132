// A message that the wrapping page's Preferences pop-up opens itself, answered with
// the mouse as a user answers it: the pop-up stays open under it, and still closes
// as a menu does once the user is done with it.
#include "WrappingPageTestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/support/XServerUser.h"

#include "modules/wrapping/PluginWrappingSettingsDialog2.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

using namespace WrappingPageTest;
using kittest::centreOf;
using kittest::screenShot;
using VelmPlugin::PluginWrappingSettingsDialog2;

namespace {

// Runs `act` on the first modal window of type T that opens, from inside its event
// loop (other modal windows in front meanwhile are left alone); a T that `act` leaves
// open is then rejected.
template <class T>
void onNextModalOf(const std::function<void(T*)>& act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
        if (modal->isVisible())
            modal->reject();
    });
    timer->start(20);
}

class PreferencesMessage : public Page
{
protected:
    static QAbstractButton* buttonIn(QWidget* dialog, const QString& text)
    {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

// Load of a damaged preset shows "... is damaged: line N"; clicking its OK, which lies
// beyond the pop-up's band, leaves the pop-up open with the page's values and holding
// the mouse again, as the X server reports; the mouse back in the pop-up and
// then beyond it closes it accepted. On both paths: the file dialog and the message
// open over the pop-up without closing it.
TEST_F(PreferencesMessage, ClickingOkOnTheDamagedPresetMessageKeepsThePopupOpen)
{
    ASSERT_TRUE(kittest::onTheAskedPopupPath());
    kittest::XServerUser user;
    ASSERT_TRUE(user.isValid());
    build(GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.0f; }),
          GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.1f; }), {}, {});
    ASSERT_TRUE(kittest::showActive(widget.get()));
    const QString damaged = writeTextFile(sandbox.files.path(), "damaged.ini",
                                          "[wrappingSettings]\nSubdivisions=4\n"
                                          "x=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
    kittest::MenuDialogsShown shown(1);
    QString message;
    bool openBehindFileDialog = false;
    bool openBehindMessage = false;
    bool openAfterMessage = false;
    bool heldAgain = false;
    int result = -1;
    PointPageTest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginWrappingSettingsDialog2*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
        QAbstractButton* load = buttonIn(dialog, "Load");
        ASSERT_NE(load, nullptr);
        onNextModalOf<QFileDialog>([&](QFileDialog* files) {
            openBehindFileDialog = dialog->isVisible();
            onNextModalOf<QMessageBox>([&](QMessageBox* box) {
                openBehindMessage = dialog->isVisible();
                message = box->text();
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                ASSERT_NE(ok, nullptr);
                ASSERT_FALSE(dialog->bandArea().contains(centreOf(ok)));
                if (QTest::qWaitForWindowExposed(box))
                    screenShot(widget.get(), "popups-wrapping-message");
                user.click(centreOf(ok));
                kittest::waitFor([box] { return !box->isVisible(); });
            });
            PointPageTest::typeFileName(files, damaged);
            static_cast<QDialog*>(files)->accept();
        });
        user.click(centreOf(load));
        kittest::waitFor([&] { return !message.isEmpty() && QApplication::activeModalWidget() == dialog; });
        openAfterMessage = dialog->isVisible();
        heldAgain = kittest::waitFor([&] { return user.pointerGrabbed(); }) && dialog->holdsMouse();
        screenShot(widget.get(), "popups-wrapping-after-message");
        if (!openAfterMessage)
            return;
        QWidget* slider = dialog->slider(1);
        user.moveTo(centreOf(slider));
        ASSERT_TRUE(kittest::waitFor([&] { return slider->underMouse(); }));
        user.moveTo(widget->mapToGlobal(QPoint(widget->width() - 20, widget->height() - 20)));
        ASSERT_TRUE(kittest::waitFor([&] { return !dialog->isVisible(); }));
        result = dialog->result();
    });
    user.click(centreOf(button("Preferences")));
    ASSERT_TRUE(kittest::waitFor(
        [&] { return result != -1 || (shown.count() > 0 && !QApplication::activeModalWidget()); }, 20000));
    EXPECT_TRUE(message.contains("is damaged: line 3")) << message.toStdString();
    EXPECT_TRUE(openBehindFileDialog);
    EXPECT_TRUE(openBehindMessage);
    EXPECT_TRUE(openAfterMessage);
    EXPECT_TRUE(heldAgain);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(controller->parameters(), Wrapping::WrappingParameters());
    EXPECT_EQ(shown.count(), 1);
}

} // namespace
