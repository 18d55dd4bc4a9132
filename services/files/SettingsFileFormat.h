#pragma once
// Orlim's own reader and writer of INI settings files (the program's settings
// stores and the wrapping parameter files the user picks), registered with
// QSettings as the formats every store of the program opens.
//
// Qt's INI reader decodes a value written as "@Variant(...)" or
// "@DateTime(...)" with its data stream and trusts the sizes inside: a list
// that declares 2^31 items makes it throw std::bad_alloc, which nothing
// catches, and a polygon of 2^28 points crashes the GUI library. So these
// files never reach Qt's reader. This one reads the INI syntax as Qt's does
// (sections, comments, quotes, escapes, continued lines, lists, every line
// end, a UTF-8 byte-order mark and the way Qt's UTF-8 decoding drops a mark
// that opens a piece of a value), and decodes the encoded values itself:
// plain text, "@@" and "@Invalid()", "@String(...)", "@ByteArray(...)", "@Rect(...)",
// "@Size(...)", "@Point(...)", and of "@Variant(...)" only the fixed-size
// scalar kinds (bool, integers, double, float, character), read from their
// bytes. Any other encoded value refuses the whole file: it is damaged, as no
// file of the program holds one. What QSettings hands out is then only what
// this reader built, so no text of a file can reach Qt's data stream.
//
// The writer writes what the reader reads, in the form Qt's INI writer uses,
// so that files written by earlier versions (by Qt) and by this one read the
// same in both readers. A value of another kind is refused rather than
// written in a form the reader would then refuse.
//
// Files are read only when regular (a FIFO would block the read for ever)
// and not larger than kMaxSettingsFileBytes; a missing file reads as empty.
//
// Free functions, any thread. Failure: false, the output untouched, and a
// short reason (naming the line where there is one) for the caller's message.
//
// Use: open stores with settingsIniFormat() or settingsConfFormat() instead
// of QSettings::IniFormat or NativeFormat. A file that readSettingsFile
// refuses reads as empty there too, and a store that a refused file is kept
// in must not be written (QSettings would write only the new keys over it):
// check a store's files with readSettingsFile before opening it for writing.

#include <QByteArray>
#include <QIODevice>
#include <QSettings>
#include <QString>

constexpr qint64 kMaxSettingsFileBytes = qint64(16) << 20;

// The values of the contents of a settings file, by key as QSettings names
// it ("group/key"; no group for [General] and before any header).
bool readSettingsText(const QByteArray& data, QSettings::SettingsMap* values, QString* reason = nullptr);

// The contents of a settings file holding values, in Qt's INI form.
bool writeSettingsText(const QSettings::SettingsMap& values, QByteArray* text, QString* reason = nullptr);

// readSettingsText on what device holds from its position on; refused when
// that is more than kMaxSettingsFileBytes or the device reports an error. The
// reads ask for about what the device holds (its size, or chunks that grow
// with what was read when it holds more than its size says), never for the
// whole limit at once.
bool readSettingsDevice(QIODevice& device, QSettings::SettingsMap* values, QString* reason = nullptr);

// readSettingsDevice on the file at path; a missing file gives no values.
bool readSettingsFile(const QString& path, QSettings::SettingsMap* values, QString* reason = nullptr);

// The QSettings formats that read and write with the functions above, for
// files ending in ".ini" and ".conf" (the native store's name on Unix). A
// custom format's files lie where QSettings keeps INI files, unless its own
// path is set.
QSettings::Format settingsIniFormat();
QSettings::Format settingsConfFormat();
