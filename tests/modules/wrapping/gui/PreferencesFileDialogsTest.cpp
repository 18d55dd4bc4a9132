// The file dialogs of the wrapping page's Preferences as a user meets them:
// the pop-up opened from the page's bar, its Load and Save clicked, a name
// typed into the file dialog and Return pressed. Checked on what the dialogs
// list and on the files written.
#include "WrappingPageTestSupport.h"

#include "modules/wrapping/PluginWrappingSettingsDialog2.h"
#include "modules/wrapping/WrappingParameterFile.h"
#include "tests/support/ModalWindowUser.h"
#include "tests/support/SavedNameCases.h"

#include <QDir>
#include <QFile>
#include <QSettings>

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

    // Builds the page and makes a folder whose path holds a dot, as the default
    // exchange folder under ~/.local/share does, with a subfolder "sub.d".
    QString buildWithDottedFolder()
    {
        build(GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.0f; }),
              GLTest::gridMesh(2, 1.0f, [](float, float) { return 0.1f; }), {}, {});
        const QString dotted = QDir(sandbox.files.path()).filePath(".local/share/Orlim");
        EXPECT_TRUE(QDir().mkpath(QDir(dotted).filePath("sub.d")));
        return dotted;
    }

    // Opens Preferences and runs `act` in the pop-up; closes it with Escape after.
    void inPreferences(std::function<void(QDialog*)> act)
    {
        bool shown = false;
        PointPageTest::onNextModal([&](QWidget* modal) {
            auto* preferences = qobject_cast<VelmPlugin::PluginWrappingSettingsDialog2*>(modal);
            ASSERT_NE(preferences, nullptr);
            shown = true;
            act(preferences);
            QTest::keyClick(preferences, Qt::Key_Escape);
        });
        click("Preferences");
        EXPECT_TRUE(shown);
    }

    // Clicks the pop-up's Save in `folder` with `user` at the dialogs it opens.
    static void saveAs(QDialog* preferences, const QString& folder, kittest::SaveUser& user)
    {
        QSettings().setValue("wrappingSettingsPath", folder);
        QAbstractButton* save = nullptr;
        for (QAbstractButton* b : preferences->findChildren<QAbstractButton*>())
            if (b->text() == "Save")
                save = b;
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
        user.stop();
        EXPECT_EQ(user.leftOpen.join(" / ").toStdString(), "");
    }
};

::testing::AssertionResult holdsTheDefaults(const QString& path)
{
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    if (!read.ok)
        return ::testing::AssertionFailure() << path.toStdString() << ": " << read.error.toStdString();
    if (!(read.parameters == Wrapping::WrappingParameters()))
        return ::testing::AssertionFailure() << path.toStdString() << " holds other values";
    return ::testing::AssertionSuccess();
}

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

// In a folder whose path holds a dot, every name typed into Save gives a file
// that ends in ".ini", and Load lists them.
TEST_F(PreferencesFileDialogs, SaveGivesEveryNameItsExtensionInAFolderWithADot)
{
    const QString dotted = buildWithDottedFolder();
    const QVector<kittest::SavedNameCase> cases = kittest::savedNameCases("ini", dotted);
    QStringList expectedList{"sub.d"};
    for (const kittest::SavedNameCase& c : cases)
        if (!c.written.contains('/'))
            expectedList << c.written;
    expectedList.sort();
    QStringList shownFolders, boxes, loadList;
    inPreferences([&](QDialog* preferences) {
        for (const kittest::SavedNameCase& c : cases) {
            kittest::SaveUser user(c.typed);
            saveAs(preferences, dotted, user);
            shownFolders << user.shownFolder;
            boxes << user.boxes;
        }
        QSettings().setValue("wrappingSettingsPath", dotted);
        inFileDialog(preferences, "Load",
                     [&](QFileDialog* dialog) { loadList = PointPageTest::listedNames(dialog, expectedList); });
    });
    for (const QString& shown : shownFolders)
        EXPECT_EQ(shown, QDir(dotted).absolutePath());
    EXPECT_EQ(shownFolders.size(), cases.size());
    EXPECT_EQ(boxes, QStringList());
    for (const kittest::SavedNameCase& c : cases)
        EXPECT_TRUE(holdsTheDefaults(QDir(dotted).filePath(c.written))) << c.typed.toStdString();
    EXPECT_EQ(QDir(dotted).entryList(QDir::Files).size() + QDir(dotted + "/sub.d").entryList(QDir::Files).size(),
              cases.size());
    EXPECT_EQ(loadList, expectedList);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A name typed without ".ini" whose file with it exists (Qt's dialog, seeing a
// dot in "v1.2", neither adds the suffix nor asks) replaces that file only when
// the user says Yes to the question that names it; the pop-up stays open
// through the question.
TEST_F(PreferencesFileDialogs, AnAddedExtensionThatNamesAFileAsksBeforeReplacingIt)
{
    const QString dotted = buildWithDottedFolder();
    const QString old = writeTextFile(dotted, "v1.2.ini", "[wrappingSettings]\nSubdivisions=1\n");
    QStringList refusedBoxes, replacedBoxes;
    QByteArray afterNo;
    bool openAfterQuestion = false;
    inPreferences([&](QDialog* preferences) {
        kittest::SaveUser refusing("v1.2", 0, QMessageBox::No);
        saveAs(preferences, dotted, refusing);
        refusedBoxes = refusing.boxes;
        QFile file(old);
        if (file.open(QIODevice::ReadOnly))
            afterNo = file.readAll();
        kittest::SaveUser replacing("v1.2", 0, QMessageBox::Yes);
        saveAs(preferences, dotted, replacing);
        replacedBoxes = replacing.boxes;
        openAfterQuestion = preferences->isVisible();
    });
    EXPECT_EQ(refusedBoxes, QStringList({"v1.2.ini already exists.\nDo you want to replace it?|"}));
    EXPECT_EQ(afterNo, QByteArray("[wrappingSettings]\nSubdivisions=1\n"));
    EXPECT_EQ(replacedBoxes, refusedBoxes);
    EXPECT_TRUE(openAfterQuestion);
    EXPECT_TRUE(holdsTheDefaults(old));
    EXPECT_EQ(QDir(dotted).entryList(QDir::Files), QStringList({"v1.2.ini"}));
}

// Only the file a save writes is asked about, and once: a file named as typed,
// without the extension the save adds, is neither asked about nor touched, and a
// typed name that already holds the extension gets the one question too.
TEST_F(PreferencesFileDialogs, OnlyTheFileWrittenIsAskedAboutAndOnce)
{
    const QString dotted = buildWithDottedFolder();
    const QString bare = writeTextFile(dotted, "v1.2", "someone else's file\n");
    const QString named = writeTextFile(dotted, "named.ini", "[wrappingSettings]\nSubdivisions=1\n");
    QStringList bareBoxes, namedBoxes;
    inPreferences([&](QDialog* preferences) {
        kittest::SaveUser typingBare("v1.2", 0, QMessageBox::No);
        saveAs(preferences, dotted, typingBare);
        bareBoxes = typingBare.boxes;
        kittest::SaveUser typingNamed("named.ini", 0, QMessageBox::Yes);
        saveAs(preferences, dotted, typingNamed);
        namedBoxes = typingNamed.boxes;
    });
    EXPECT_EQ(bareBoxes, QStringList());
    QFile file(bare);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("someone else's file\n"));
    EXPECT_TRUE(holdsTheDefaults(QDir(dotted).filePath("v1.2.ini")));
    EXPECT_EQ(namedBoxes, QStringList({"named.ini already exists.\nDo you want to replace it?|"}));
    EXPECT_TRUE(holdsTheDefaults(named));
}

} // namespace
