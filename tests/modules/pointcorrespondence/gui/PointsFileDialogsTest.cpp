// The points page's Load and Save dialogs and its error box as a user meets
// them: the page in a window with the application's look, the dialogs opened by
// clicks on the bar, a name typed into the dialog and Return pressed. Checked on
// what the dialogs list, on the files written and on their pictures.
#include "PointPageFixture.h"
#include "PointPageTestSupport.h"
#include "tests/support/ModalWindowUser.h"
#include "tests/support/SavedNameCases.h"
#include "tests/support/WidgetTestSupport.h"

#include "modules/pointcorrespondence/PointsOnTrianglesFile.h"

#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

using namespace PointPageTest;
using Points = QVector<Velm::VPointOnTriangle>;

namespace {

// Every frame inside a top bar is drawn in this colour.
const QColor kTopBarFrame(240, 240, 24);

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The page as its container wires it, over two small grids, shown in a window
// that carries the application's style sheet as the main window does.
class PointsFileDialogs : public PageFixture
{
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        if (IsSkipped())
            return;
        base = GLTest::gridMesh(3, 1.0f, [](float, float) { return 0.0f; });
        scan = GLTest::gridMesh(3, 1.0f, [](float, float) { return 0.1f; });
        makePage();
        kittest::applyApplicationLook(widget.get());
        widget->resize(1000, 520);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));

        // a.ini, b.txt, c.dat and a file named after the filter's first word.
        for (const char* name : {"a.ini", "b.txt", "c.dat", "Files"}) {
            QFile file(QDir(folder()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not points\n");
        }
    }

    // The folder the dialogs start in.
    QString folder() const { return sandbox.files.path(); }

    void clickBar(const QString& text, int side)
    {
        QAbstractButton* button = barButton(bar, text, side);
        ASSERT_NE(button, nullptr) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Clicks the side's button and runs `act` on the file dialog it opens.
    void inFileDialog(const QString& buttonText, int side, std::function<void(QFileDialog*)> act)
    {
        bool opened = false;
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            opened = true;
            act(dialog);
        });
        clickBar(buttonText, side);
        EXPECT_TRUE(opened) << buttonText.toStdString();
    }

    // Puts `points` on the base side through a file of another folder.
    void putOnBase(const Points& points)
    {
        QTemporaryDir elsewhere;
        const QString source = QDir(elsewhere.path()).filePath("source.txt");
        QString error;
        ASSERT_TRUE(Velm::savePointsOnTriangles(source, points, error)) << error.toStdString();
        ASSERT_EQ(controller->loadPoints(source, 0), QString());
    }

    // A folder whose path holds a dot, as the default exchange folder under
    // ~/.local/share does, with a subfolder "sub.d"; the dialogs start in it.
    QString dottedFolder()
    {
        const QString dotted = QDir(folder()).filePath(".local/share/Orlim");
        EXPECT_TRUE(QDir().mkpath(QDir(dotted).filePath("sub.d")));
        QSettings().setValue("pointsPath", dotted);
        return dotted;
    }

    // Saves the base side's points as `user` answers the dialogs.
    void saveAs(kittest::SaveUser& user)
    {
        clickBar("Save", 0);
        user.stop();
        EXPECT_EQ(user.leftOpen.join(" / "), QString());
    }

    SettingsSandbox sandbox;
};

const Points kPoints{{3, 0.25f, 0.25f}, {10, 0.5f, 0.125f}};

::testing::AssertionResult holdsThePoints(const QString& path)
{
    Points read;
    QString error;
    if (!Velm::loadPointsOnTriangles(path, read, error))
        return ::testing::AssertionFailure() << path.toStdString() << ": " << error.toStdString();
    if (read != kPoints)
        return ::testing::AssertionFailure() << path.toStdString() << " holds other points";
    return ::testing::AssertionSuccess();
}

// Both dialogs list the points files of the folder and nothing else; Save gives
// a name typed without an extension ".txt", and a name typed with it is kept.
TEST_F(PointsFileDialogs, ListPointsFilesAndSaveWithTheirExtension)
{
    QStringList loadList;
    inFileDialog("Load", 0, [&](QFileDialog* dialog) {
        loadList = listedNames(dialog, {"b.txt"});
        saveScreenshot(dialog->grab().toImage(), "points-load-list");
    });
    EXPECT_EQ(loadList, QStringList({"b.txt"}));

    // Points to save, put on the base side through a file of another folder.
    const Points points{{3, 0.25f, 0.25f}, {10, 0.5f, 0.125f}};
    QTemporaryDir elsewhere;
    const QString source = QDir(elsewhere.path()).filePath("source.txt");
    QString error;
    ASSERT_TRUE(Velm::savePointsOnTriangles(source, points, error)) << error.toStdString();
    ASSERT_EQ(controller->loadPoints(source, 0), QString());

    QStringList saveList;
    inFileDialog("Save", 0, [&](QFileDialog* dialog) {
        saveList = listedNames(dialog, {"b.txt"});
        typeNameAndPressReturn(dialog, "p1");
    });
    EXPECT_EQ(saveList, QStringList({"b.txt"}));
    inFileDialog("Save", 0, [&](QFileDialog* dialog) { typeNameAndPressReturn(dialog, "named.txt"); });
    EXPECT_EQ(filesIn(folder()), QStringList({"Files", "a.ini", "b.txt", "c.dat", "named.txt", "p1.txt"}));
    for (const char* name : {"p1.txt", "named.txt"}) {
        Points read;
        EXPECT_TRUE(Velm::loadPointsOnTriangles(QDir(folder()).filePath(name), read, error)) << error.toStdString();
        EXPECT_EQ(read, points) << name;
    }

    inFileDialog("Load", 1, [&](QFileDialog* dialog) {
        loadList = listedNames(dialog, {"b.txt", "named.txt", "p1.txt"});
    });
    EXPECT_EQ(loadList, QStringList({"b.txt", "named.txt", "p1.txt"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// In a folder whose path holds a dot, every name typed into Save gives a file
// that ends in ".txt", and Load lists them.
TEST_F(PointsFileDialogs, SaveGivesEveryNameItsExtensionInAFolderWithADot)
{
    putOnBase(kPoints);
    const QString dotted = dottedFolder();
    QStringList expectedList{"sub.d"};
    for (const kittest::SavedNameCase& c : kittest::savedNameCases("txt", dotted)) {
        SCOPED_TRACE(c.typed.toStdString());
        QSettings().setValue("pointsPath", dotted);
        kittest::SaveUser user(c.typed);
        saveAs(user);
        EXPECT_EQ(user.shownFolder, QDir(dotted).absolutePath());
        EXPECT_EQ(user.boxes, QStringList());
        EXPECT_TRUE(holdsThePoints(QDir(dotted).filePath(c.written)));
        if (!c.written.contains('/'))
            expectedList << c.written;
    }
    EXPECT_EQ(filesIn(dotted).size() + filesIn(QDir(dotted).filePath("sub.d")).size(),
              kittest::savedNameCases("txt", dotted).size());

    expectedList.sort();
    QSettings().setValue("pointsPath", dotted);
    QStringList loadList;
    inFileDialog("Load", 1, [&](QFileDialog* dialog) { loadList = listedNames(dialog, expectedList); });
    EXPECT_EQ(loadList, expectedList);
}

// A name typed without ".txt" whose file with it exists (Qt's dialog, seeing a
// dot in "v1.2", neither adds the suffix nor asks) replaces that file only when
// the user says Yes to the question that names it.
TEST_F(PointsFileDialogs, AnAddedExtensionThatNamesAFileAsksBeforeReplacingIt)
{
    putOnBase(kPoints);
    const QString dotted = dottedFolder();
    const QString old = QDir(dotted).filePath("v1.2.txt");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier points\n");
    }
    kittest::SaveUser refusing("v1.2", 0, QMessageBox::No);
    saveAs(refusing);
    EXPECT_EQ(refusing.boxes, QStringList({"v1.2.txt already exists.\nDo you want to replace it?|"}));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier points\n"));
    file.close();
    EXPECT_EQ(filesIn(dotted), QStringList({"v1.2.txt"}));

    QSettings().setValue("pointsPath", dotted);
    kittest::SaveUser replacing("v1.2", 0, QMessageBox::Yes);
    saveAs(replacing);
    EXPECT_EQ(replacing.boxes.size(), 1);
    EXPECT_TRUE(holdsThePoints(old));
    EXPECT_EQ(filesIn(dotted), QStringList({"v1.2.txt"}));
}

// The dialogs and the error box the bar opens look like every other dialog:
// none of them takes the top bar's yellow frames.
TEST_F(PointsFileDialogs, DialogsAndErrorBoxCarryNoTopBarFrames)
{
    int dialogYellow = -1;
    int boxYellow = -1;
    QString boxText;
    inFileDialog("Load", 1, [&](QFileDialog* dialog) {
        listedNames(dialog, {"b.txt"});
        const QImage picture = dialog->grab().toImage();
        saveScreenshot(picture, "points-load-dialog");
        dialogYellow = pixelsOfColour(picture, kTopBarFrame);
        // b.txt holds no points: the bar shows the reader's error.
        typeFileName(dialog, QDir(folder()).filePath("b.txt"));
        static_cast<QDialog*>(dialog)->accept();
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            boxText = box->text();
            const QImage boxPicture = box->grab().toImage();
            saveScreenshot(boxPicture, "points-error-box");
            boxYellow = pixelsOfColour(boxPicture, kTopBarFrame);
        });
    });
    EXPECT_EQ(dialogYellow, 0);
    EXPECT_EQ(boxText, QString("An error occurred"));
    EXPECT_EQ(boxYellow, 0);
}

} // namespace
