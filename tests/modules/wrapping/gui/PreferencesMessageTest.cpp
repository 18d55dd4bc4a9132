// A message that the wrapping page's Preferences pop-up opens itself, answered with
// the mouse as a user answers it: the pop-up stays open under it, and still closes
// as a menu does once the user is done with it.
#include "WrappingPageTestSupport.h"
#include "tests/support/WidgetTestSupport.h"

#include "modules/wrapping/PluginWrappingSettingsDialog2.h"

#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

using namespace WrappingPageTest;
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
    static QPoint centreOf(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

    // The screen around the page and the windows in front of it, when screenshots are asked for.
    static void screenShot(QWidget* page, const QString& name)
    {
        const QString dir = qEnvironmentVariable("ORLIM_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QRect area = page->frameGeometry();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->isModal())
                area = area.united(window->frameGeometry());
        kittest::screenPicture(area).save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    static QAbstractButton* buttonIn(QWidget* dialog, const QString& text)
    {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

// Load of a damaged preset shows "... is damaged: line N"; clicking its OK, which lies
// beyond the pop-up's band, leaves the pop-up open with the page's values; the mouse
// back in the pop-up and then beyond it closes it accepted.
TEST_F(PreferencesMessage, ClickingOkOnTheDamagedPresetMessageKeepsThePopupOpen)
{
    build(GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.0f; }),
          GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.1f; }), {}, {});
    ASSERT_TRUE(kittest::showActive(widget.get()));
    const QString damaged = writeTextFile(sandbox.files.path(), "damaged.ini",
                                          "[wrappingSettings]\nSubdivisions=4\n"
                                          "x=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
    kittest::MenuDialogsShown shown(1);
    QString message;
    bool openAfterMessage = false;
    int result = -1;
    PointPageTest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginWrappingSettingsDialog2*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
        QAbstractButton* load = buttonIn(dialog, "Load");
        ASSERT_NE(load, nullptr);
        onNextModalOf<QFileDialog>([&](QFileDialog* files) {
            onNextModalOf<QMessageBox>([&](QMessageBox* box) {
                message = box->text();
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                ASSERT_NE(ok, nullptr);
                ASSERT_FALSE(dialog->bandArea().contains(centreOf(ok)));
                if (QTest::qWaitForWindowExposed(box))
                    screenShot(widget.get(), "popups-wrapping-message");
                kittest::clickAt(centreOf(ok));
            });
            PointPageTest::typeFileName(files, damaged);
            static_cast<QDialog*>(files)->accept();
        });
        kittest::clickAt(centreOf(load));
        // The pop-up has taken the mouse where the message left it (or closed there).
        kittest::waitFor([&] { return !dialog->isVisible() || dialog->holdsMouse() || dialog->isTranslucent(); });
        openAfterMessage = dialog->isVisible();
        screenShot(widget.get(), "popups-wrapping-after-message");
        if (!openAfterMessage)
            return;
        QWidget* slider = dialog->slider(1);
        QCursor::setPos(centreOf(slider));
        ASSERT_TRUE(kittest::waitFor([&] { return slider->underMouse(); }));
        QCursor::setPos(widget->mapToGlobal(QPoint(widget->width() - 20, widget->height() - 20)));
        ASSERT_TRUE(kittest::waitFor([&] { return !dialog->isVisible(); }));
        result = dialog->result();
    });
    kittest::clickAt(centreOf(button("Preferences")));
    EXPECT_TRUE(message.contains("is damaged: line 3")) << message.toStdString();
    EXPECT_TRUE(openAfterMessage);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(controller->parameters(), Wrapping::WrappingParameters());
    EXPECT_EQ(shown.count(), 1);
}

} // namespace
