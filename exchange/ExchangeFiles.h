// Readers of the three description files that the host writes beside the executable:
// TempDirPath.txt (the exchange folder), params.txt (viewport settings, 44 bytes) and
// subtools.txt (248-byte records naming the subtools written into the exchange folder).
//
// Every reader answers an error detail: empty on success, otherwise the text start-up
// shows in its message box. A name that is not a regular file (a folder, a FIFO) counts
// as a file that cannot be opened (RegularFile: it is not waited on). On failure the outputs stay as documented per
// function, so a caller may go on with its defaults. GUI thread only (they log through Qt's handler).
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class PluginViewportParams;

// The exchange folder used when the host named none. It ends with a slash because subtool
// names are appended to it as they are.
QString defaultExchangeFolder();

// Sets exchangeFolder to the trimmed content of applicationFolder + "/TempDirPath.txt",
// UTF-8 text (a leading UTF-8 byte-order mark is skipped). A file that cannot be opened,
// holds nothing but white space, or is not UTF-8 text (a UTF-16 or UTF-32 file, with or
// without its byte-order mark, invalid UTF-8, a NUL) leaves exchangeFolder unchanged and
// answers the detail naming the file and the default folder; text, when given, receives
// the box text for the failure: "Cannot open file:" or "The file's encoding is not UTF-8:".
QString readTempDirPath(QString& exchangeFolder, const QString& applicationFolder, QString* text = nullptr);

// Fills params from applicationFolder + "/params.txt" (little-endian: three BGRx colours,
// three floats, five int32). Bytes missing at the end of a short file count as zero. When
// one of the three background floats is not finite, all three take their defaults and a
// warning is logged. When the file cannot be opened params is unchanged and the detail is
// the file's path.
QString readViewportParams(PluginViewportParams& params, const QString& applicationFolder);

// Fills subtoolFiles with exchangeFolder + name and textureFlags with the texture flag, one
// entry each per record with a non-empty name, so entry i of both belongs to the same
// subtool. Both lists are cleared first and stay empty on every failure: the file cannot
// be opened (detail: its path), a name that could reach outside the exchange folder (a
// path separator or "..": detail "Invalid subtool name: " + name), or fewer than two
// subtools ("2 subtools are needed to use Orlim"). An incomplete record at the end of the
// file is ignored with a warning.
QString readSubtools(QStringList& subtoolFiles, QVector<bool>& textureFlags, const QString& applicationFolder,
                     const QString& exchangeFolder);

// True when a subtool name stays inside the exchange folder once appended to it.
bool isSafeSubtoolName(const QString& name);

// The 32 bits of an int taken as an IEEE 754 single.
float intBitsToFloat(qint32 bits);
