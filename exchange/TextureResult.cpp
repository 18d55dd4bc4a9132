/*
 * Refuses an unusable image before any file is opened, then encodes it in the host's row order
 * into a temporary file that replaces the target only on commit, with the outcome returned as a
 * struct.
 */
#include "exchange/TextureResult.h"

#include "exchange/ImageOpacity.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

QImage textureForHost(const QImage& image, bool transferred)
{
    return transferred ? image.mirrored(false, true) : image;
}

TextureSaveResult saveTextureResult(const QImage& image, bool transferred, const QString& path)
{
    TextureSaveResult result;
    if (image.isNull()) {
        result.message = QStringLiteral("There is no texture to save yet. Compute the texture transfer first.");
        return result;
    }
    if (isFullyTransparent(image)) {
        result.message = QStringLiteral("Cannot save a fully transparent image as a texture!");
        return result;
    }
    QSaveFile file(path);
    // The format comes from the name, as the host reads "<stem>_TXTR.tif".
    QImageWriter writer(&file, QFileInfo(path).suffix().toLatin1());
    // The order of the || chain matters: open, encode, commit. A failure skips the rest, and a
    // QSaveFile destroyed without commit() discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || !writer.write(textureForHost(image, transferred)) || !file.commit()) {
        result.message = QStringLiteral("Cannot save result texture file:\n%1").arg(path);
        result.writeFailed = true;
        return result;
    }
    result.ok = true;
    return result;
}
