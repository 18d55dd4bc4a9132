/*
 * Moves the transfer settings between a TextureTransferSettings value and one group of a QSettings
 * store. Reading gives each key its own default, so a missing or unusable entry costs only that
 * one value. Writing stores the values unchecked and leaves the clamping to the next read.
 */
#include "modules/texture/TextureTransferSettings.h"

#include "kit/PluginSettings.h"

#include <algorithm>
#include <cmath>

namespace VelmPlugin {

namespace {

// The finite check comes before the clamp because std::max(minimum, NaN) yields the minimum and
// infinity would become the maximum; both give the fallback instead. With limits 0 to 100, a
// stored 250 gives 100 and -3 gives 0.
float readFloat(const QSettings& store, const QString& key, float fallback, float minimum, float maximum)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const float number = value.toFloat(&ok);
    if (!ok || !std::isfinite(number))
        return fallback;
    return std::min(maximum, std::max(minimum, number));
}

} // namespace

TextureTransferSettings readTextureTransferSettings(QSettings& store)
{
    using namespace TextureTransferKeys;
    const TextureTransferSettings defaults;
    TextureTransferSettings s;
    store.beginGroup(QLatin1String(kGroup));
    s.width = readInt(store, QStringLiteral("Width"), defaults.width, 1, kMaxSize);
    s.height = readInt(store, QStringLiteral("Height"), defaults.height, 1, kMaxSize);
    s.limitDistance = readBool(store, QStringLiteral("LimitDistance"), defaults.limitDistance);
    s.distance = readFloat(store, QStringLiteral("Distance"), defaults.distance, 0.0f, kMaxDistance);
    s.uOffset = readInt(store, QStringLiteral("UOffset"), defaults.uOffset, -kMaxOffset, kMaxOffset);
    s.vOffset = readInt(store, QStringLiteral("VOffset"), defaults.vOffset, -kMaxOffset, kMaxOffset);
    store.endGroup();
    return s;
}

void writeTextureTransferSettings(QSettings& store, const TextureTransferSettings& settings)
{
    store.beginGroup(QLatin1String(TextureTransferKeys::kGroup));
    store.setValue(QStringLiteral("Width"), settings.width);
    store.setValue(QStringLiteral("Height"), settings.height);
    store.setValue(QStringLiteral("LimitDistance"), settings.limitDistance);
    store.setValue(QStringLiteral("Distance"), settings.distance);
    store.setValue(QStringLiteral("UOffset"), settings.uOffset);
    store.setValue(QStringLiteral("VOffset"), settings.vOffset);
    store.endGroup();
}

void resetTextureTransferOffsets(QSettings& store)
{
    store.beginGroup(QLatin1String(TextureTransferKeys::kGroup));
    store.setValue(QStringLiteral("UOffset"), 0);
    store.setValue(QStringLiteral("VOffset"), 0);
    store.endGroup();
    // The other four keys keep their values; sync() also writes out changes still pending from
    // earlier calls on this store.
    store.sync();
}

} // namespace VelmPlugin
