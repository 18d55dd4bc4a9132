// The texture-mode result on its way back to the host: the base mesh's texture written
// over "<stem>_TXTR.tif".
//
// The texture page works on images whose first row is the bottom of the UV square
// (OpenGL's order), the host's files hold the top row first: a transferred texture is
// mirrored vertically on the way out, the host's own texture (nothing transferred) goes
// back as it was read. The file is replaced only by a completely written one (written
// beside it under a temporary name, then renamed), so a failed save leaves the host's
// texture as it was.
//
// GUI-free; any thread (QImage and QSaveFile only).
#pragma once

#include <QImage>
#include <QString>

struct TextureSaveResult
{
    bool ok = false;
    // What the user is told when not saved.
    QString message;
    // The image was fine but the file could not be written (else it was refused).
    bool writeFailed = false;
};

// Refuses a null image (nothing to save) and a fully transparent one (the transfer
// reached no texel); transferred says whether the image came from the texture page.
TextureSaveResult saveTextureResult(const QImage& image, bool transferred, const QString& path);

// The image as the host's file holds it.
QImage textureForHost(const QImage& image, bool transferred);
