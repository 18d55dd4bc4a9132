/*
 * Tests exporting a texture from the dialog to an image file, at two levels. The first tests drive
 * a subclass that answers the file name question itself and records error messages, so settings,
 * flips, alpha, quality and failures can be checked without a file dialog. The later ones show the
 * real dialog, click Export and let a simulated user type a name and answer the boxes. Each test
 * creates its IsolatedSettings before any dialog, because dialogs share what they store: one
 * export's folder is where the next dialog starts. Success is judged by reading the written file
 * back, failure by the message and by what is left in the folder.
 */
#include "kit/PluginTextureExportDialog.h"
#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginSettings.h"
#include "kit/PluginSliderInt.h"

#include "tests/support/ModalWindowUser.h"
#include "tests/support/WidgetTestSupport.h"

#include <QFile>
#include <QImageReader>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using VelmPlugin::PluginTextureExportDialog;

namespace {

// The dialog with the file dialog and message boxes answered by the test.
class ExportDialog : public PluginTextureExportDialog
{
public:
    // An empty answer, the default, plays the user cancelling the file dialog.
    explicit ExportDialog(const QString& answer = QString()) : PluginTextureExportDialog(QString()), answer(answer) {}
    QString answer;
    // Tells a refusal before the question (0) from a cancel or a save after it (1).
    int asked = 0;
    // One entry per error, as "text|informative"; an error without a main text therefore starts
    // with "|".
    QStringList messages;

protected:
    // Leaves the string behind the pointer as it is; only the returned path carries the answer.
    QString askFileName(QString*) override
    {
        ++asked;
        return answer;
    }
    // Recording the error instead of opening a modal box lets onSaveImage() return without anyone
    // clicking.
    void showCritical(const QString& text, const QString& informative) override
    {
        messages.append(text + "|" + informative);
    }
};

// 2x2: red, green / blue, half-transparent white.
QImage quadrants()
{
    // Four different pixels, so every combination of flips brings another colour to the top left
    // corner. Only the last pixel is not opaque, which shows whether alpha was kept.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(0, 255, 0));
    image.setPixelColor(0, 1, QColor(0, 0, 255));
    image.setPixelColor(1, 1, QColor(255, 255, 255, 100));
    return image;
}

// Converts to one format so that comparisons do not depend on what the image reader picks. An
// unreadable file gives a null image of size 0x0, so callers compare the size before they touch
// pixels.
QImage readBack(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

TEST(TextureExportSettings, FirstRunDefaults)
{
    kittest::IsolatedSettings isolated;
    ExportDialog dialog;
    EXPECT_EQ(dialog.qualitySlider()->value(), 90);
    EXPECT_FALSE(dialog.flipUBox()->isChecked());
    EXPECT_FALSE(dialog.flipVBox()->isChecked());
    EXPECT_TRUE(dialog.useAlphaBox()->isChecked());
    EXPECT_EQ(dialog.lastFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

// One settings store is passed through several dialogs in turn: damaged values are read, changes
// are rejected, then changes are accepted. Each dialog shows what the one before it left in the
// store.
TEST(TextureExportSettings, DamagedValuesAreCheckedAndAcceptSavesRejectDoesNot)
{
    kittest::IsolatedSettings isolated;
    {
        // The block ends before the first dialog is built, so the QSettings object is destroyed
        // and its values are written out by then.
        std::unique_ptr<QSettings> store = VelmPlugin::openInstallationSettings();
        store->beginGroup("textureExportSettings");
        // Above the slider's range: 500 must come out as its top value, 100, not as the default of
        // 90.
        store->setValue("Quality", 500);
        // QVariant::toBool() would read this text as true, since it is neither empty, "0" nor
        // "false". The dialog has to recognise it as no boolean and keep the default, unticked.
        store->setValue("FlipU", "maybe");
        store->setValue("FlipV", true);
        store->setValue("Alpha", false);
    }
    {
        ExportDialog dialog;
        EXPECT_EQ(dialog.qualitySlider()->value(), 100);
        EXPECT_FALSE(dialog.flipUBox()->isChecked());
        EXPECT_TRUE(dialog.flipVBox()->isChecked());
        EXPECT_FALSE(dialog.useAlphaBox()->isChecked());
        dialog.flipUBox()->setChecked(true);
        dialog.qualitySlider()->setValue(35);
        // The tick and the 35 set above must be dropped here; the next dialog finds the flip still
        // unticked.
        dialog.reject();
    }
    {
        ExportDialog dialog;
        EXPECT_FALSE(dialog.flipUBox()->isChecked());
        dialog.flipUBox()->setChecked(true);
        dialog.qualitySlider()->setValue(35);
        dialog.accept();
    }
    ExportDialog dialog;
    EXPECT_TRUE(dialog.flipUBox()->isChecked());
    EXPECT_EQ(dialog.qualitySlider()->value(), 35);
}

TEST(TextureExport, ChoicesReachTheWrittenFile)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    struct Case
    {
        const char* file;
        bool flipU;
        bool flipV;
        bool alpha;
        QColor topLeft;
        QColor bottomRight;
    };
    // A horizontal flip swaps the columns: in "u.png" green moves from (1,0) to (0,0) and blue
    // from (0,1) to (1,1). A vertical flip swaps the rows, so "v.png" has those two colours the
    // other way round, and both flips together exchange red and the half-transparent white.
    const Case cases[] = {
        {"plain.png", false, false, true, QColor(255, 0, 0), QColor(255, 255, 255, 100)},
        {"u.png", true, false, true, QColor(0, 255, 0), QColor(0, 0, 255)},
        {"v.png", false, true, true, QColor(0, 0, 255), QColor(0, 255, 0)},
        {"uv.png", true, true, true, QColor(255, 255, 255, 100), QColor(255, 0, 0)},
        {"opaque.png", false, false, false, QColor(255, 0, 0), QColor(255, 255, 255, 255)},
        {"opaque.bmp", false, false, false, QColor(255, 0, 0), QColor(255, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        const QString path = out.filePath(c.file);
        ExportDialog dialog(path);
        dialog.setImage(quadrants());
        // All three boxes are set for every case, so that no case depends on defaults or on stored
        // settings.
        dialog.flipUBox()->setChecked(c.flipU);
        dialog.flipVBox()->setChecked(c.flipV);
        dialog.useAlphaBox()->setChecked(c.alpha);
        dialog.onSaveImage();
        EXPECT_TRUE(dialog.messages.isEmpty()) << c.file;
        const QImage written = readBack(path);
        // Fatal, because a file that was not written reads as a null image, which has no pixels to
        // ask for.
        ASSERT_EQ(written.size(), QSize(2, 2)) << c.file;
        // Without alpha the colour channels stay as stored, the alpha becomes 255.
        const QColor bottomRight = written.pixelColor(1, 1);
        EXPECT_EQ(written.pixelColor(0, 0), c.topLeft) << c.file;
        EXPECT_EQ(bottomRight.alpha(), c.bottomRight.alpha()) << c.file;
        if (c.alpha) {
            EXPECT_EQ(bottomRight, c.bottomRight) << c.file;
        }
    }
}

TEST(TextureExport, QualityReachesTheWriter)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    // Pixels that change sharply from one to the next compress badly, so the JPEG quality has a
    // strong effect on the file size. Pixel (1,2), for example, is (59, 2, 106).
    QImage noise(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (y * 53) % 256));
    qint64 sizes[2] = {0, 0};
    const int qualities[2] = {5, 95};
    for (int i = 0; i < 2; ++i) {
        const QString path = out.filePath(QString("q%1.jpg").arg(qualities[i]));
        ExportDialog dialog(path);
        dialog.setImage(noise);
        dialog.qualitySlider()->setValue(qualities[i]);
        dialog.onSaveImage();
        sizes[i] = QFile(path).size();
    }
    // Needed beside the ratio below: a missing file has size 0, and 0 * 2 would pass as smaller.
    EXPECT_GT(sizes[0], 0);
    // Asks only for more than double, since exact sizes depend on the JPEG encoder.
    EXPECT_LT(sizes[0] * 2, sizes[1]);
}

TEST(TextureExport, TransparentImageIsRefusedBeforeAskingForAFile)
{
    kittest::IsolatedSettings isolated;
    // An alpha of 254 in every pixel is enough to be refused: no pixel is fully opaque.
    // quadrants(), with three opaque pixels, is accepted by the other tests.
    QImage almost(4, 4, QImage::Format_ARGB32);
    almost.fill(QColor(200, 10, 10, 254));
    ExportDialog dialog("/nonexistent/never.png");
    dialog.setImage(almost);
    dialog.onSaveImage();
    // The check comes before the question, so the path given to the dialog is never used.
    EXPECT_EQ(dialog.asked, 0);
    ASSERT_EQ(dialog.messages.size(), 1);
    EXPECT_EQ(dialog.messages.at(0), QString("|Cannot save a fully transparent image as a texture!\n"));
}

TEST(TextureExport, CancelWritesNothingAndAFailedWriteKeepsTheOldFile)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    {
        ExportDialog dialog; // the file dialog is cancelled
        dialog.setImage(quadrants());
        const QString before = dialog.lastFolder();
        dialog.onSaveImage();
        EXPECT_EQ(dialog.asked, 1);
        EXPECT_TRUE(dialog.messages.isEmpty());
        // A cancelled question must not change the remembered folder.
        EXPECT_EQ(dialog.lastFolder(), before);
    }
    // A format without a writer fails; the file that was there (which the user
    // agreed to replace) stays as it was.
    const QString path = out.filePath("texture.gif");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous export");
    }
    ExportDialog dialog(path);
    dialog.setImage(quadrants());
    // Has no name to type, since ExportDialog supplies the path; it only answers the replace
    // question with Yes. It must be in place before onSaveImage(), which waits for that answer.
    kittest::SaveUser replacing(QString(), 0, QMessageBox::Yes);
    dialog.onSaveImage();
    replacing.stop();
    // The question does not go through showCritical(), so it turns up here and not in
    // dialog.messages.
    EXPECT_EQ(replacing.boxes, QStringList({"texture.gif already exists.\nDo you want to replace it?|"}));
    ASSERT_EQ(dialog.messages.size(), 1);
    // Only the start is compared; the wording of the reasons is checked by the table of failing
    // saves further down.
    EXPECT_TRUE(dialog.messages.at(0).startsWith("Cannot save texture file!|" + path + "\n"))
        << dialog.messages.at(0).toStdString();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous export"));
    // The listing also shows that the failed write left no second file behind.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList({"texture.gif"}));

    ExportDialog missingFolder(out.filePath("no/such/folder/t.png"));
    missingFolder.setImage(quadrants());
    missingFolder.onSaveImage();
    ASSERT_EQ(missingFolder.messages.size(), 1);
    EXPECT_TRUE(missingFolder.messages.at(0).endsWith("does not exist.")) << missingFolder.messages.at(0).toStdString();
}

TEST(TextureExport, TheChosenFolderIsWhereTheNextRunStarts)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    QDir(out.path()).mkpath("textures");
    {
        // The file goes into a subfolder, so the remembered folder has to come from the chosen
        // path and not from where the dialog started.
        ExportDialog dialog(out.filePath("textures/skin.png"));
        dialog.setImage(quadrants());
        dialog.onSaveImage();
        dialog.reject(); // the export already stored the folder
    }
    ExportDialog next;
    EXPECT_EQ(next.lastFolder(), QDir(out.filePath("textures")).absolutePath());
}

using ExportUser = kittest::SaveUser;

// An opaque image whose every pixel differs, so a flip, a crop or a lost row shows.
QImage exportSource()
{
    // Red gives the column and green the row, so a misplaced pixel cannot match by chance. The
    // channels stay within 0 to 255 (red ends at 200, green at 180, blue at 100), and unequal
    // sides reveal swapped dimensions.
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 50, y * 80 + 20, 220 - x * 30));
    return image;
}

// Whether the file at `path` reads back as exportSource(), pixel for pixel.
::testing::AssertionResult holdsTheSource(const QString& path)
{
    const QImage written = readBack(path);
    const QImage source = exportSource();
    // Sizes come first because pixel() is valid only inside the image; a file that cannot be read
    // is reported as 0x0.
    if (written.size() != source.size())
        return ::testing::AssertionFailure()
               << path.toStdString() << " reads as " << written.width() << "x" << written.height();
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (written.pixel(x, y) != source.pixel(x, y))
                return ::testing::AssertionFailure() << path.toStdString() << " differs at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// GoogleTest prints std::string as readable text when a comparison fails.
std::string exportText(const QString& text)
{
    return text.toStdString();
}

// An empty list becomes "", so comparing a user's boxes with "" asserts that no box opened.
std::string exportText(const QStringList& texts)
{
    return texts.join(" / ").toStdString();
}

// The dialog shown as the opener shows it, Export clicked, the user acting as `user` says.
void exportAsUser(ExportUser& user)
{
    // The real class, not ExportDialog, so its own file dialog and message boxes appear and `user`
    // has to deal with them.
    PluginTextureExportDialog dialog{QString()};
    dialog.setImage(exportSource());
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(kittest::showActive(&dialog));
    // The click runs the whole export, modal windows included, so `user` must exist before this
    // call and can be stopped after it.
    QTest::mouseClick(dialog.exportButton(), Qt::LeftButton);
    user.stop();
    EXPECT_EQ(user.leftOpen.join(" / ").toStdString(), "");
}

// Plays an earlier run by storing the folder under the key the dialog reads. Call it before the
// dialog is created, since the settings are read by the time its constructor is done.
void storeLastFolder(const QString& folder)
{
    std::unique_ptr<QSettings> store = VelmPlugin::openInstallationSettings();
    store->beginGroup("textureExportSettings");
    store->setValue("LastDir", folder);
    store->endGroup();
    store->sync();
}

TEST(TextureExportFileDialog, InANewHomeItStartsInTheHomeWithNoNameAndATypedNameIsSavedAsPng)
{
    kittest::IsolatedSettings isolated;
    kittest::FirstLoginHome home;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Both checks guard the setting of the test: the documents folder lies in the temporary home
    // and does not exist yet.
    ASSERT_EQ(documents, QDir(home.path()).filePath("Documents"));
    ASSERT_FALSE(QFileInfo::exists(documents));

    ExportUser user("tex");
    exportAsUser(user);
    // The default folder is missing, so the file dialog falls back to its parent, the home.
    EXPECT_EQ(exportText(user.shownFolder), exportText(QDir(home.path()).absolutePath()));
    EXPECT_EQ(exportText(user.filledName), "");
    EXPECT_EQ(exportText(user.typedInto), "fileNameEdit");
    EXPECT_EQ(exportText(user.boxes), "");
    const QString written = QDir(home.path()).filePath("tex.png");
    EXPECT_EQ(QImageReader(written).format().toStdString(), "png");
    EXPECT_TRUE(holdsTheSource(written));
    // Neither showing the dialog nor saving may create the documents folder.
    EXPECT_FALSE(QFileInfo::exists(documents));
}

TEST(TextureExportFileDialog, ARemovedRememberedFolderStartsItInTheNearestFolderLeft)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    const QString remembered = out.filePath("textures/2024");
    ASSERT_TRUE(QDir().mkpath(remembered));
    storeLastFolder(remembered);
    // Takes away both remembered levels, "2024" and "textures", so the nearest folder left is the
    // temporary directory itself.
    ASSERT_TRUE(QDir(out.filePath("textures")).removeRecursively());

    ExportUser user("tex");
    exportAsUser(user);
    EXPECT_EQ(exportText(user.shownFolder), exportText(QDir(out.path()).absolutePath()));
    EXPECT_EQ(exportText(user.filledName), "");
    EXPECT_EQ(exportText(user.boxes), "");
    EXPECT_TRUE(holdsTheSource(out.filePath("tex.png")));
    // The next export starts where this one saved.
    ExportDialog next;
    EXPECT_EQ(exportText(next.lastFolder()), exportText(QDir(out.path()).absolutePath()));
}

TEST(TextureExportFileDialog, ANameWithoutAnImageSuffixGetsTheChosenFiltersSuffix)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    storeLastFolder(out.path());
    struct Case
    {
        const char* typed;
        int filterSteps; // entries down from "PNG (*.png)"
        const char* file;
        const char* format; // as the reader recognises the written bytes
    };
    const Case cases[] = {
        {"tex", 0, "tex.png", "png"},          // the first filter
        {"scan.v2", 0, "scan.v2.png", "png"},  // a suffix that names no image format
        {"tile", 1, "tile.tif", "tiff"},       // "TIFF (*.tif)"
        {"flat", 2, "flat.bmp", "bmp"},        // "Bitmap (*.bmp)"
        {"all", 4, "all.png", "png"},          // "Image Files": its first pattern
        {"kept.bmp", 0, "kept.bmp", "bmp"},    // an image suffix stays, whatever the filter
        {"KEPT2.TIF", 0, "KEPT2.TIF", "tiff"}, // in capitals too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ExportUser user(c.typed, c.filterSteps);
        exportAsUser(user);
        // The resulting names all differ, so no case may raise a replace question or an error.
        EXPECT_EQ(exportText(user.boxes), "") << c.typed;
        const QString written = out.filePath(c.file);
        EXPECT_EQ(QImageReader(written).format().toStdString(), c.format) << c.typed;
        EXPECT_TRUE(holdsTheSource(written)) << c.typed;
    }
    // One file per case: this catches a stray "tex" without a suffix or a doubled one such as
    // "kept.bmp.png".
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), int(std::size(cases)));
}

TEST(TextureExportFileDialog, AnAddedSuffixThatNamesAnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    storeLastFolder(out.path());
    const QString path = out.filePath("tex.png");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous export");
    }
    // The typed "tex" matches no existing file; the clash arises only once ".png" is added. The
    // question must therefore be asked about the completed name.
    ExportUser refusing("tex", 0, QMessageBox::No);
    exportAsUser(refusing);
    ASSERT_EQ(refusing.boxes.size(), 1) << exportText(refusing.boxes);
    EXPECT_TRUE(refusing.boxes.at(0).startsWith("tex.png already exists.")) << refusing.boxes.at(0).toStdString();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous export"));
    old.close();

    ExportUser replacing("tex", 0, QMessageBox::Yes);
    exportAsUser(replacing);
    // Exactly one box again: the question is not repeated and no error follows it.
    EXPECT_EQ(replacing.boxes.size(), 1) << exportText(replacing.boxes);
    EXPECT_TRUE(holdsTheSource(path));
    EXPECT_EQ(exportText(QDir(out.path()).entryList(QDir::Files)), "tex.png");
}

// A save that fails names the file and says why; what was there stays, and no
// temporary file is left beside it.
TEST(TextureExportFileDialog, AFailedSaveSaysWhyAndLeavesTheFolderAsItWas)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    ASSERT_TRUE(QDir(out.path()).mkpath("locked"));
    {
        QFile plain(out.filePath("plain.txt"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("not a folder");
        QFile old(out.filePath("tex.gif"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous export");
    }
    // The folder can still be listed and entered, but no file can be created in it.
    QFile::setPermissions(out.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root writes into a folder whatever its permissions say.
    const bool lockedHolds = geteuid() != 0;
    struct Case
    {
        const char* typed;
        const char* file;
        const char* reason;
    };
    // Each case meets another obstacle: a folder without write permission, a file standing where a
    // folder is needed, and a format that has no writer. "%1" is filled in below with the full
    // path of plain.txt.
    const Case cases[] = {
        {"locked/tex", "locked/tex.png", "The folder cannot be written: you have no permission to write in it."},
        {"plain.txt/tex", "plain.txt/tex.png", "The folder cannot be written: %1 is a file, not a folder."},
        {"tex.gif", "tex.gif", "The image format \"gif\" is not known for writing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (QString(c.typed).startsWith("locked") && !lockedHolds)
            continue;
        // Every case starts in the same folder, against which the typed relative paths are
        // resolved.
        storeLastFolder(out.path());
        // Qt's dialog asks before it names an existing file; the user says yes.
        ExportUser user(c.typed, 0, QMessageBox::Yes);
        exportAsUser(user);
        ASSERT_FALSE(user.boxes.isEmpty()) << c.typed;
        const QString expected = "Cannot save texture file!|" + out.filePath(c.file) + "\n"
                                 + QString(c.reason).replace("%1", out.filePath("plain.txt"));
        // Only the last box is the error; for "tex.gif" the replace question comes before it.
        EXPECT_EQ(exportText(user.boxes.last()), exportText(expected)) << c.typed;
    }
    QFile old(out.filePath("tex.gif"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous export"));
    // Hidden files are listed too, so a temporary file whose name starts with a dot would show up.
    EXPECT_EQ(exportText(QDir(out.path()).entryList(QDir::Files | QDir::Hidden)), "plain.txt / tex.gif");
    EXPECT_EQ(exportText(QDir(out.filePath("locked")).entryList(QDir::Files | QDir::Hidden)), "");
    // Gives the write permission back before `out` removes its tree at the end of the test.
    QFile::setPermissions(out.filePath("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
