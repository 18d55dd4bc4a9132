/*
 * Saves a result texture over the host's file and reads it back to compare the pixels. A flag
 * decides whether the image is written as it is or mirrored vertically. Refused images must give a
 * message and leave the existing file untouched.
 */
#include "exchange/TextureResult.h"

#include "tests/support/LittleEndianBytes.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Rows of different colours, so a vertical mirror shows.
QImage rowsImage()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 3; ++x) {
        image.setPixel(x, 0, qRgba(255, 0, 0, 255));
        image.setPixel(x, 1, qRgba(0, 0, 255, 255));
    }
    return image;
}

class TextureResultTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath("Body_TXTR.tif"); }
    // QImage comparison also looks at the pixel format, so the image is converted to the format of
    // rowsImage() whatever the reader returns.
    QImage readBack() const
    {
        QImageReader reader(path());
        return reader.read().convertToFormat(QImage::Format_ARGB32);
    }

    QTemporaryDir m_dir;
};

TEST_F(TextureResultTest, HostTextureGoesBackAsReadAndATransferredOneMirrored)
{
    ASSERT_TRUE(saveTextureResult(rowsImage(), false, path()).ok);
    EXPECT_EQ(readBack(), rowsImage());
    ASSERT_TRUE(saveTextureResult(rowsImage(), true, path()).ok);
    EXPECT_EQ(readBack(), rowsImage().mirrored(false, true));
}

TEST_F(TextureResultTest, RefusedTextureLeavesTheHostFileAsItWas)
{
    QImage transparent(2, 2, QImage::Format_ARGB32);
    // Every pixel has alpha 254, one below opaque, and the table expects this image to be refused.
    transparent.fill(qRgba(10, 20, 30, 254));
    struct Case
    {
        const char* name;
        QImage image;
        QString path;
        const char* message;
    };
    const QString unknownFormat = m_dir.filePath("Body_TXTR.unknownformat");
    const Case cases[] = {
        {"null", QImage(), path(), "There is no texture"},
        {"transparent", transparent, path(), "fully transparent"},
        {"unwritable format", rowsImage(), unknownFormat, "Cannot save result texture file:"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so the comparison below shows whether the refused save
        // touched the file.
        ASSERT_TRUE(testbytes::writeFile(c.path, "host texture"));
        const TextureSaveResult result = saveTextureResult(c.image, true, c.path);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_TRUE(result.message.contains(c.message)) << c.name << ": " << result.message.toStdString();
        EXPECT_EQ(testbytes::readFile(c.path), QByteArray("host texture")) << c.name;
    }
}

} // namespace
