#pragma once
// The output settings of the texture transfer and their home, the group
// "textureTransferSettings" of the per-installation settings store: output
// width and height (1 to 16384, default 1024), whether the scan rays are
// limited and to which ray parameter (0 to 100, default 1.0, off by default),
// and the UV tile offsets (-10 to 10, default 0).
//
// Values are checked where they are read: a key of the wrong kind gives the
// default, a number out of its control's range is clamped into it. GUI thread
// (the settings store).

#include <QSettings>

namespace VelmPlugin {

struct TextureTransferSettings
{
    int width = 1024;
    int height = 1024;
    bool limitDistance = false;
    float distance = 1.0f;
    int uOffset = 0;
    int vOffset = 0;
};

namespace TextureTransferKeys {
constexpr const char* kGroup = "textureTransferSettings";
constexpr int kMaxSize = 16384;
constexpr float kMaxDistance = 100.0f;
constexpr int kMaxOffset = 10;
} // namespace TextureTransferKeys

// Reads the six keys of the group (opened and closed here).
TextureTransferSettings readTextureTransferSettings(QSettings& store);
// Writes the six keys of the group (opened and closed here); no sync.
void writeTextureTransferSettings(QSettings& store, const TextureTransferSettings& settings);
// Sets "UOffset" and "VOffset" to 0 and syncs: every run starts in tile (0, 0).
void resetTextureTransferOffsets(QSettings& store);

} // namespace VelmPlugin
