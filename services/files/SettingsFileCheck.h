#pragma once
// A check of a Qt INI settings file (the program's settings stores and the
// wrapping parameter files the user picks) before Qt's settings store reads it.
//
// Qt decodes a value written as "@Variant(...)" or "@DateTime(...)" with its
// data stream and trusts the sizes inside: a list that declares 2^31 items
// makes it throw std::bad_alloc, which nothing catches, and a polygon of 2^28
// points crashes the GUI library. The files Orlim writes hold plain text,
// numbers and single-precision floats (a variant of fixed size). So a file is
// accepted only when every such value, anywhere in the file, is of a
// fixed-size scalar kind (bool, integers, float, double, character); a store
// that any other line could crash is refused whole, before Qt reads a value.
// The file is split into lines and its values unescaped the way Qt's INI
// reader does (sections, comments, quotes, escapes, continued lines, lists,
// a UTF-8 byte-order mark).
// A line ends at LF, CR, CR LF or LF CR outside quotes, comment lines too: a
// comment ended by a bare CR must not hide the line after it.
//
// Also refused: anything that exists but is not a regular file (a FIFO would
// block the read for ever) and files larger than kMaxSettingsFileBytes. A
// missing file is accepted: Qt reads it as empty.
//
// Free functions, any thread. Failure: false and a short reason naming the
// line, for the caller's message.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

constexpr qint64 kMaxSettingsFileBytes = qint64(16) << 20;

bool settingsFileIsSafe(const QString& path, QString* reason = nullptr);

// The same check on the contents of a file.
bool settingsTextIsSafe(const QByteArray& data, QString* reason = nullptr);

// One key=value line of a settings file as Qt's INI reader finds it: the key
// with its group as QSettings names it ("group/key"; no group for [General]
// and before any header), the elements of the value unescaped but not decoded
// (more than one for a list), and the line it starts on, from 1. Bytes beyond
// ASCII in values read as U+FFFD.
struct SettingsTextEntry
{
    QString key;
    QStringList elements;
    int line = 0;
};

// Every key=value line of the contents of a file, in file order (Qt keeps the
// last of a repeated key).
QVector<SettingsTextEntry> readSettingsText(const QByteArray& data);
