#include "kit/PluginTextureExportDialog.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginSettings.h"
#include "kit/PluginSliderInt.h"

#include "tests/support/WidgetTestSupport.h"

#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using VelmPlugin::PluginTextureExportDialog;

namespace {

// The dialog with the file dialog and message boxes answered by the test.
class ExportDialog : public PluginTextureExportDialog
{
public:
    explicit ExportDialog(const QString& answer = QString()) : PluginTextureExportDialog(QString()), answer(answer) {}
    QString answer;
    int asked = 0;
    QStringList messages;

protected:
    QString askFileName() override
    {
        ++asked;
        return answer;
    }
    void showCritical(const QString& text, const QString& informative) override
    {
        messages.append(text + "|" + informative);
    }
};

// 2x2: red, green / blue, half-transparent white.
QImage quadrants()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(0, 255, 0));
    image.setPixelColor(0, 1, QColor(0, 0, 255));
    image.setPixelColor(1, 1, QColor(255, 255, 255, 100));
    return image;
}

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

TEST(TextureExportSettings, DamagedValuesAreCheckedAndAcceptSavesRejectDoesNot)
{
    kittest::IsolatedSettings isolated;
    {
        std::unique_ptr<QSettings> store = VelmPlugin::openInstallationSettings();
        store->beginGroup("textureExportSettings");
        store->setValue("Quality", 500);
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
        dialog.flipUBox()->setChecked(c.flipU);
        dialog.flipVBox()->setChecked(c.flipV);
        dialog.useAlphaBox()->setChecked(c.alpha);
        dialog.onSaveImage();
        EXPECT_TRUE(dialog.messages.isEmpty()) << c.file;
        const QImage written = readBack(path);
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
    EXPECT_GT(sizes[0], 0);
    EXPECT_LT(sizes[0] * 2, sizes[1]);
}

TEST(TextureExport, TransparentImageIsRefusedBeforeAskingForAFile)
{
    kittest::IsolatedSettings isolated;
    QImage almost(4, 4, QImage::Format_ARGB32);
    almost.fill(QColor(200, 10, 10, 254));
    ExportDialog dialog("/nonexistent/never.png");
    dialog.setImage(almost);
    dialog.onSaveImage();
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
        EXPECT_EQ(dialog.lastFolder(), before);
    }
    // An unknown suffix fails; the file that was there stays as it was.
    const QString path = out.filePath("texture.xyz");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous export");
    }
    ExportDialog dialog(path);
    dialog.setImage(quadrants());
    dialog.onSaveImage();
    ASSERT_EQ(dialog.messages.size(), 1);
    EXPECT_EQ(dialog.messages.at(0), "Cannot save texture file!|" + path);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous export"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList({"texture.xyz"}));

    ExportDialog missingFolder(out.filePath("no/such/folder/t.png"));
    missingFolder.setImage(quadrants());
    missingFolder.onSaveImage();
    EXPECT_EQ(missingFolder.messages.size(), 1);
}

TEST(TextureExport, TheChosenFolderIsWhereTheNextRunStarts)
{
    kittest::IsolatedSettings isolated;
    QTemporaryDir out;
    QDir(out.path()).mkpath("textures");
    {
        ExportDialog dialog(out.filePath("textures/skin.png"));
        dialog.setImage(quadrants());
        dialog.onSaveImage();
        dialog.reject(); // the export already stored the folder
    }
    ExportDialog next;
    EXPECT_EQ(next.lastFolder(), QDir(out.filePath("textures")).absolutePath());
}

} // namespace
