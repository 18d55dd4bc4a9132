#pragma once
// Damaged values of settings files, shared by the tests of the settings
// format, of the stores and of the wrapping presets. Each is written as it
// stands in a file (escapes as text).
//
// Qt's INI reader decodes "@Variant(...)" and "@DateTime(...)" with its data
// stream and trusts the sizes inside; a file that starts with a UTF-8
// byte-order mark has its values decoded as UTF-8, which drops a mark that
// opens a piece of a value, so a marker split by one is still a marker to it.

#include <QByteArray>
#include <QVector>

namespace SettingsFileDamage {

inline const QByteArray kMark = "\xEF\xBB\xBF";

// A list (type 9) of 2^31 - 1 items throws std::bad_alloc, a polygon (0x47)
// of 2^28 points crashes the GUI library, a map (8) of 2^31 - 1 entries
// throws.
inline const QByteArray kListPayload = "\\0\\0\\0\\t\\x7f\\xff\\xff\\xff";
inline const QByteArray kPolygonPayload = "\\0\\0\\0\\x47\\x10\\0\\0\\0";
inline const QByteArray kMapPayload = "\\0\\0\\0\\b\\x7f\\xff\\xff\\xff";

inline QVector<QByteArray> crashingPayloads()
{
    return {kListPayload, kPolygonPayload, kMapPayload};
}

// The payload behind each marker split by a mark: after a quote, an escaped
// letter and a dropped escape. Markers to Qt in a file that starts with a
// mark, plain text in one that does not.
inline QVector<QByteArray> markSplitValues(const QByteArray& payload)
{
    return {"@Var\"" + kMark + "iant(" + payload + ")\"", "@Varian\\x74" + kMark + "(" + payload + ")",
            "@D\"" + kMark + "ateTime(" + payload + ")\"", "@DateTim\\q" + kMark + "e(" + payload + ")"};
}

} // namespace SettingsFileDamage
