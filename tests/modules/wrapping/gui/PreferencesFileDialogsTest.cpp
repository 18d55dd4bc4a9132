// The file dialogs of the wrapping page's Preferences as a user meets them:
// the pop-up opened from the page's bar, its Load and Save clicked, a name
// typed into the file dialog and Return pressed. Checked on what the dialogs
// list and on the files written.
#include "WrappingPageTestSupport.h"

#include "modules/wrapping/PluginWrappingSettingsDialog2.h"
#include "modules/wrapping/WrappingParameterFile.h"

using namespace WrappingPageTest;

namespace {

class PreferencesFileDialogs : public Page
{
protected:
    // Runs `act` on the file dialog that a click on the pop-up's `buttonText` opens.
    static void inFileDialog(QDialog* preferences, const QString& buttonText, std::function<void(QFileDialog*)> act)
    {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : preferences->findChildren<QAbstractButton*>())
            if (b->text() == buttonText)
                button = b;
        ASSERT_NE(button, nullptr) << buttonText.toStdString();
        ASSERT_TRUE(preferences->isVisible()) << buttonText.toStdString();
        bool opened = false;
        PointPageTest::onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            opened = true;
            act(dialog);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(opened) << buttonText.toStdString();
    }
};

// Load and Save list the parameter files of the folder and nothing else; Save
// gives a name typed without an extension ".ini", and a name typed with it is kept.
TEST_F(PreferencesFileDialogs, ListParameterFilesAndSaveWithTheirExtension)
{
    build(GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.0f; }),
          GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.1f; }), {}, {});
    const QString folder = sandbox.files.path();
    writeTextFile(folder, "a.ini", "[wrappingSettings]\nSubdivisions=4\n");
    for (const char* name : {"b.txt", "c.dat", "Files"})
        writeTextFile(folder, name, "");

    QStringList firstLoad, firstSave, lastLoad;
    bool shown = false;
    PointPageTest::onNextModal([&](QWidget* modal) {
        auto* preferences = qobject_cast<VelmPlugin::PluginWrappingSettingsDialog2*>(modal);
        ASSERT_NE(preferences, nullptr);
        shown = true;
        inFileDialog(preferences, "Load", [&](QFileDialog* dialog) {
            firstLoad = PointPageTest::listedNames(dialog, {"a.ini"});
            PointPageTest::saveScreenshot(dialog->grab().toImage(), "preferences-load-dialog");
        });
        inFileDialog(preferences, "Save", [&](QFileDialog* dialog) {
            firstSave = PointPageTest::listedNames(dialog, {"a.ini"});
            PointPageTest::typeNameAndPressReturn(dialog, "p1");
        });
        inFileDialog(preferences, "Save",
                     [&](QFileDialog* dialog) { PointPageTest::typeNameAndPressReturn(dialog, "named.ini"); });
        inFileDialog(preferences, "Load", [&](QFileDialog* dialog) {
            lastLoad = PointPageTest::listedNames(dialog, {"a.ini", "named.ini", "p1.ini"});
        });
        QTest::keyClick(preferences, Qt::Key_Escape);
    });
    click("Preferences");
    ASSERT_TRUE(shown);
    EXPECT_EQ(firstLoad, QStringList({"a.ini"}));
    EXPECT_EQ(firstSave, QStringList({"a.ini"}));
    EXPECT_EQ(lastLoad, QStringList({"a.ini", "named.ini", "p1.ini"}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"Files", "a.ini", "b.txt", "c.dat", "named.ini", "p1.ini"}));
    for (const char* name : {"p1.ini", "named.ini"}) {
        const Wrapping::WrappingParameterFileResult read =
            Wrapping::readWrappingParameterFile(QDir(folder).filePath(name));
        EXPECT_TRUE(read.ok) << name << ": " << read.error.toStdString();
        EXPECT_EQ(read.parameters, Wrapping::WrappingParameters()) << name;
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
