// The Preferences dialog of the wrapping page as the user meets it: sliders
// shown and held, Reset To Default, Load and Save through the file dialogs
// (answered from inside their event loops), messages for files that cannot
// be used, and the page keeping its parameters when the dialog is left with
// Escape.
#include "WrappingPageTestSupport.h"
#include "tests/support/WidgetTestSupport.h"

#include "kit/PluginSliderFloat.h"
#include "kit/PluginSliderInt.h"
#include "modules/wrapping/PluginWrappingSettingsDialog.h"
#include "modules/wrapping/PluginWrappingSettingsDialog2.h"
#include "modules/wrapping/PluginZuvePresetBar.h"
#include "modules/wrapping/WrappingParameterFile.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace WrappingPageTest;
using VelmPlugin::PluginWrappingSettingsDialog2;

namespace {

// Shows the dialog alone, without a page, starting from default parameters. It is opened with
// show() and not run modally, so the test body itself can click and type in it.
class SettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialog = std::make_unique<PluginWrappingSettingsDialog2>(Wrapping::WrappingParameters(), QString(), QString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    QString writeFile(const QString& name, const QByteArray& text)
    {
        return writeTextFile(sandbox.files.path(), name, text);
    }
    void clickButton(const QString& text)
    {
        // Takes the first button whose text matches exactly and returns after its click, so the
        // failure below is reached only when there was none.
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == text) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // Loads `path` with the "Load" button; `next` sees what opens after the file dialog.
    void load(const QString& path, std::function<void(QWidget*)> next = nullptr)
    {
        // The answer is set up before the click, because the file dialog runs its event loop
        // inside that click.
        PointPageTest::chooseFile(path, next);
        clickButton("Load");
    }
    // Reads what slider number `field` displays, as a float for both kinds. The number is also the
    // index into wrappingParameterFields(), and a slider that is not a PluginSliderInt has to be a
    // PluginSliderFloat for the cast below to hold.
    float shown(int field) const
    {
        if (auto* i = qobject_cast<VelmPlugin::PluginSliderInt*>(dialog->slider(field)))
            return float(i->value());
        return static_cast<VelmPlugin::PluginSliderFloat*>(dialog->slider(field))->value();
    }

    PointPageTest::SettingsSandbox sandbox;
    std::unique_ptr<PluginWrappingSettingsDialog2> dialog;
};

TEST_F(SettingsDialog, ShowsElevenSlidersAndHoldsTheTwoDpValuesOutOfSight)
{
    QStringList captions;
    QVBoxLayout* content = dialog->contentLayout();
    // The reset button, the Load and Save row and eleven sliders: 1 + 1 + 11 = 13.
    ASSERT_EQ(content->count(), 13);
    EXPECT_EQ(qobject_cast<QAbstractButton*>(content->itemAt(0)->widget())->text(), "Reset To Default");
    EXPECT_NE(content->itemAt(1)->layout(), nullptr); // Load and Save
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(content->itemAt(2 + i)->widget(), dialog->slider(i));
        EXPECT_TRUE(dialog->slider(i)->isVisible());
        captions << dialog->slider(i)->findChildren<QLabel*>().value(0)->text();
    }
    EXPECT_EQ(captions.first(), "Subdivisions");
    EXPECT_EQ(captions.last(), "Normals Threshold");
    // The last two sliders exist and hold values but sit in no layout or parent, so they must
    // never appear, not even as windows of their own.
    for (int i = 11; i < 13; ++i) {
        EXPECT_EQ(dialog->slider(i)->parent(), nullptr);
        EXPECT_FALSE(dialog->slider(i)->isVisible());
    }
}

TEST_F(SettingsDialog, ResetAfterLoadShowsTheDefaults)
{
    // The file names only two of the fields. The others take the fallbacks used for files, which
    // can differ from the defaults of WrappingParameters.
    load(writeFile("p.ini", "[wrappingSettings]\nSubdivisions=7\nDp_initial=0.5\n"));
    EXPECT_EQ(dialog->parameters().nSubdivisions, 7);
    EXPECT_FLOAT_EQ(shown(4), 0.02f); // "Sampling Final" takes the file's fallback
    EXPECT_FLOAT_EQ(shown(11), 0.5f);
    clickButton("Reset To Default");
    EXPECT_EQ(dialog->parameters(), Wrapping::WrappingParameters());
    const QVector<Wrapping::WrappingParameterField>& fields = Wrapping::wrappingParameterFields();
    // Goes through the sliders and not just parameters(), to catch a reset that changes the stored
    // values but leaves the display behind. The tolerance allows for small rounding in the
    // sliders.
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_NEAR(shown(i), fields[i].value(Wrapping::WrappingParameters()), 1e-4f) << fields[i].caption;
    // The same field showed 0.02 after the load, so 0.2 proves that the reset uses the defaults of
    // WrappingParameters and not the file's fallbacks.
    EXPECT_FLOAT_EQ(shown(4), 0.2f);
}

TEST_F(SettingsDialog, EditingASliderKeepsTheHiddenValuesFromAFile)
{
    // Dp_final is read into minDp, one of the values without a visible slider. An edit elsewhere
    // must not put it back to its default.
    load(writeFile("dp.ini", "[wrappingSettings]\nDp_final=0.5\n"));
    QLineEdit* entry = dialog->slider(0)->findChild<QLineEdit*>();
    ASSERT_NE(entry, nullptr);
    // Selecting first makes the typed digits replace the old number instead of being added to it;
    // Return then commits the entry.
    entry->selectAll();
    QTest::keyClicks(entry, "10");
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(dialog->parameters().nSubdivisions, 10);
    EXPECT_FLOAT_EQ(dialog->parameters().minDp, 0.5f);
    // Not in the file and not edited: the fallback taken at load has to survive the edit as well.
    EXPECT_FLOAT_EQ(dialog->parameters().samplingMinMultiplier, 0.02f);
}

TEST_F(SettingsDialog, SavedValuesLoadBackAndTheFolderIsRemembered)
{
    // Includes Dp_final, so the round trip also covers a value that the user cannot see.
    load(writeFile("source.ini", "[wrappingSettings]\nSubdivisions=4\nSmoothness_final=0.3\nDp_final=0.007\n"));
    const Wrapping::WrappingParameters saved = dialog->parameters();
    QTemporaryDir target;
    const QString path = QDir(target.path()).filePath("saved.ini");
    PointPageTest::chooseFile(path);
    clickButton("Save");
    // The folder is remembered, not the file, and in canonical form, which matters when the
    // temporary directory is reached through a symbolic link.
    EXPECT_EQ(QSettings().value("wrappingSettingsPath").toString(), QFileInfo(target.path()).canonicalFilePath());

    // Without this reset the dialog would still hold the saved values, and the comparison would
    // pass even if the load did nothing.
    clickButton("Reset To Default");
    load(path);
    EXPECT_EQ(dialog->parameters(), saved);
}

TEST_F(SettingsDialog, CancelledFileDialogsChangeNothing)
{
    load(writeFile("p.ini", "[wrappingSettings]\nSubdivisions=6\n"));
    // Cleared so that the checks below see only what a cancelled dialog writes, not a folder left
    // by the load above.
    QSettings().remove("wrappingSettingsPath");
    const Wrapping::WrappingParameters before = dialog->parameters();
    for (const char* text : {"Load", "Save"}) {
        // Set up again in each round, since it serves only the next modal window.
        PointPageTest::onNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        clickButton(text);
        EXPECT_EQ(dialog->parameters(), before) << text;
        EXPECT_FALSE(QSettings().contains("wrappingSettingsPath")) << text;
    }
}

TEST_F(SettingsDialog, FilesThatCannotBeUsedShowAMessageAndKeepTheValues)
{
    load(writeFile("good.ini", "[wrappingSettings]\nICP_iterations=9\n"));
    // Values from a good file serve as the baseline: a failing load has to leave all of them as
    // they were.
    const Wrapping::WrappingParameters before = dialog->parameters();
    struct Case
    {
        const char* name;
        QString path;
        // A fragment that the message must contain, so the rest of its wording may change.
        const char* says;
    };
    // The first file has the group but a value that is no number; the second has a valid value
    // outside any group, and its message has to name the missing group.
    const Case cases[] = {
        {"damaged value", writeFile("bad.ini", "[wrappingSettings]\nSubdivisions=many\n"), "not a number"},
        {"no group", writeFile("plain.ini", "Subdivisions=2\n"), "wrappingSettings"},
    };
    for (const Case& c : cases) {
        QString message;
        // Runs for the window that follows the file dialog. The text is copied before the box is
        // rejected, and rejecting it lets the click inside load() return. If something other than
        // a message box opens, the text stays empty and the check below fails.
        load(c.path, [&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                message = box->text();
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_TRUE(message.contains(c.says)) << c.name << ": " << message.toStdString();
        EXPECT_EQ(dialog->parameters(), before) << c.name;
    }
}

// Adds nothing to Page; it only gives these tests a suite name of their own.
class PreferencesOfThePage : public Page
{};

TEST_F(PreferencesOfThePage, EscapeKeepsTheParametersEvenAfterALoad)
{
    // Two small grids and no points are enough, because no wrap is run here.
    build(GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.0f; }),
          GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.1f; }), {}, {});
    const QString path = writeTextFile(sandbox.files.path(), "p.ini", "[wrappingSettings]\nSubdivisions=9\n");
    QString title;
    QPoint dialogCorner;
    // The handler runs during the click on "Preferences" below, so the locals it captures by
    // reference are still alive. Title and position are copied out for checking after the dialog
    // has closed.
    PointPageTest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginWrappingSettingsDialog2*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->title();
        dialogCorner = dialog->pos();
        PointPageTest::saveScreenshot(dialog->grab().toImage(), "wrapping-preferences");
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == "Load") {
                PointPageTest::chooseFile(path);
                QTest::mouseClick(b, Qt::LeftButton);
            }
        // Shows that the load did reach the dialog. Otherwise the page keeping its defaults after
        // Escape would prove nothing.
        EXPECT_EQ(dialog->parameters().nSubdivisions, 9);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    click("Preferences");
    EXPECT_EQ(title, "Preferences");
    // Next to the button's bottom-left corner (a translucent menu dialog then shifts itself
    // up and left by its band; an opaque one has none).
    QAbstractButton* preferences = button("Preferences");
    const QPoint band = VelmPlugin::PluginMenuDialog::translucencyAvailable() ? QPoint(40, 30) : QPoint();
    // With the button's bottom-left pixel at (100, 229), an opaque dialog is expected at (102,
    // 231) and a translucent one at (62, 201).
    EXPECT_EQ(dialogCorner, preferences->mapToGlobal(QPoint(0, preferences->height() - 1)) + QPoint(2, 2) - band);
    EXPECT_EQ(controller->parameters(), Wrapping::WrappingParameters());

    // Accepted, the loaded values become the page's.
    loadPreset(path);
    EXPECT_EQ(controller->parameters().nSubdivisions, 9);
}

// As every menu dialog: Escape closes it though a slider has the focus (the page keeps
// its parameters), and a second click on "Preferences" closes it as leaving it does
// (the page takes the edit) without the click's release opening it again.
TEST_F(PreferencesOfThePage, EscapeAndASecondClickOnItsButtonCloseIt)
{
    build(GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.0f; }),
          GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.1f; }), {}, {});
    QAbstractButton* preferences = button("Preferences");
    // Taken before any dialog opens and used for both opening clicks and for the closing one, so
    // all three hit the same spot.
    const QPoint onButton = preferences->mapToGlobal(preferences->rect().center());
    kittest::MenuDialogsShown shown(2);
    QList<bool> closed;
    // Types 9 subdivisions, as a user edits a slider.
    auto typeNine = [](PluginWrappingSettingsDialog2* dialog) {
        QLineEdit* entry = dialog->slider(0)->findChild<QLineEdit*>();
        entry->selectAll();
        QTest::keyClicks(entry, "9");
        QTest::keyClick(entry, Qt::Key_Return);
    };
    PointPageTest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginWrappingSettingsDialog2*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
        typeNine(dialog);
        QWidget* slider = dialog->slider(1);
        // The pointer resting on the slider is what gives it the focus; Escape is sent only after
        // that has happened.
        QCursor::setPos(slider->mapToGlobal(slider->rect().center()));
        ASSERT_TRUE(kittest::waitFor([&] { return slider->hasFocus(); }));
        // Sent to the window and not to the dialog widget, so the key takes the normal route
        // through the focused slider.
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        closed << !dialog->isVisible();
    });
    kittest::clickAt(onButton);
    // The 9 typed before Escape must not have reached the page.
    EXPECT_EQ(controller->parameters(), Wrapping::WrappingParameters());

    PointPageTest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginWrappingSettingsDialog2*>(modal);
        ASSERT_NE(dialog, nullptr);
        typeNine(dialog);
        QCursor::setPos(onButton);
        // The point lies over the button, but the click is meant for the open pop-up, so it waits
        // until the dialog's window is the one reported to take a press there.
        ASSERT_TRUE(kittest::waitFor([&] { return kittest::windowTakingPress(onButton) == dialog->windowHandle(); }));
        kittest::clickAt(onButton);
        closed << !dialog->isVisible();
    });
    kittest::clickAt(onButton);
    EXPECT_EQ(closed, (QList<bool>{true, true}));
    // Unlike after Escape, the same edit is now taken over by the page.
    EXPECT_EQ(controller->parameters().nSubdivisions, 9);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // One dialog for each opening click; a third would mean that the release of the closing click
    // had opened it again.
    EXPECT_EQ(shown.count(), 2);
}

// Follows two parameter sets, index 0 the defaults and index 1 the custom one, through a preset
// choice and an edit. Editing while the default set is selected must leave that set alone and
// switch to the custom one.
TEST(OlderPresetDialog, PresetChoiceShowsItsValuesAndSliderEditsMakeTheCustomOne)
{
    // Declared before the dialog, so it is destroyed after it and covers each use of QSettings in
    // this test.
    PointPageTest::SettingsSandbox sandbox;
    Wrapping::WrappingParameters custom;
    custom.nSubdivisions = 6;
    custom.maxDp = 0.05f;
    VelmPlugin::PluginWrappingSettingsDialog dialog({Wrapping::WrappingParameters(), custom}, 1, QString());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto caption = [&](int i) { return dialog.slider(i)->findChildren<QLabel*>().value(0)->text(); };
    auto subdivisions = [&] { return static_cast<VelmPlugin::PluginSliderInt*>(dialog.slider(0))->value(); };
    EXPECT_EQ(caption(1), "ICP iterations");
    EXPECT_EQ(caption(7), "Control points weight initial");
    EXPECT_EQ(dialog.slider(12)->parent(), nullptr);
    EXPECT_EQ(dialog.selectedPreset(), 1);
    EXPECT_EQ(subdivisions(), 6);

    auto clickPreset = [&](const QString& text) {
        for (QAbstractButton* b : dialog.presetBar()->findChildren<QAbstractButton*>())
            if (b->text() == text)
                QTest::mouseClick(b, Qt::LeftButton);
    };
    // Custom held 6 subdivisions, so 3 shows that the sliders took over the chosen set. The choice
    // is stored at once, without closing the dialog.
    clickPreset("Default");
    EXPECT_EQ(subdivisions(), 3);
    EXPECT_EQ(QSettings().value("selectedPreset").toInt(), 0);

    // Typed into the slider's entry: a click on the groove steps by a timer,
    // which a loaded machine can run any number of times before the release.
    QLineEdit* entry = dialog.slider(0)->findChild<QLineEdit*>();
    ASSERT_NE(entry, nullptr);
    entry->selectAll();
    QTest::keyClicks(entry, "10");
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(dialog.selectedPreset(), 1);
    EXPECT_EQ(QSettings().value("selectedPreset").toInt(), 1);
    const QVector<Wrapping::WrappingParameters> result = dialog.result();
    // The size is asserted before the elements are read, as a shorter result would be indexed out
    // of range.
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], Wrapping::WrappingParameters());
    EXPECT_EQ(result[1].nSubdivisions, 10);
    // An edit fills the custom set from all the sliders, hidden ones included. Choosing Default
    // had put 0.01 into the hidden one, so the custom set's earlier 0.05 is replaced although only
    // subdivisions were typed.
    EXPECT_FLOAT_EQ(result[1].maxDp, 0.01f); // the Default preset's value the hidden slider held
}

} // namespace
