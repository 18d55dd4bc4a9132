#include "exchange/ExchangeFiles.h"

#include "exchange/PluginViewportParams.h"
#include "services/files/RegularFile.h"

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCodec>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr int kParamsFileSize = 44;
constexpr int kSubtoolRecordSize = 248;
constexpr int kSubtoolNameSize = 240;

// Field of view limits: the host sends twice the angle; nonsense falls back to a usable lens.
constexpr float kMinFieldOfView = 2.0f;
constexpr float kMaxFieldOfView = 90.0f;
constexpr float kFallbackFieldOfView = 35.0f;

QColor readColor(QDataStream& in)
{
    quint8 blue = 0, green = 0, red = 0, unused = 0;
    in >> blue >> green >> red >> unused;
    return QColor(red, green, blue, 255);
}

// UTF-8 text without NUL: a UTF-16 or UTF-32 file (with or without its
// byte-order mark) or a file in a legacy code page fails, and would otherwise
// give a folder name of replacement characters or cut at a NUL.
bool isUtf8Text(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return false;
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString decodeSubtoolName(const char* field)
{
    const char* end = static_cast<const char*>(std::memchr(field, '\0', kSubtoolNameSize));
    const int length = end ? int(end - field) : kSubtoolNameSize;
    return QString::fromUtf8(field, length);
}

} // namespace

QString defaultExchangeFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Users/Public/Pixologic/Orlim/");
#else
    // No public per-machine folder exists here; the user's shared data folder is the
    // nearest place a host plug-in and this program can both write.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
               .absoluteFilePath(QStringLiteral("Pixologic/Orlim"))
           + QLatin1Char('/');
#endif
}

QString readTempDirPath(QString& exchangeFolder, const QString& applicationFolder, QString* text)
{
    const QString path = applicationFolder + QStringLiteral("/TempDirPath.txt");
    const QString failure =
        path + QStringLiteral("\n\nUsing default folder for temporary files:\n\n") + defaultExchangeFolder();
    if (text)
        *text = QStringLiteral("Cannot open file:");
    QFile file(path);
    if (!openRegularFile(file, QIODevice::ReadOnly))
        return failure;
    QByteArray bytes = file.readAll();
    // A byte-order mark of UTF-8 is no part of the folder's name.
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3);
    if (!isUtf8Text(bytes)) {
        if (text)
            *text = QStringLiteral("The file's encoding is not UTF-8:");
        return failure;
    }
    const QString folder = QString::fromUtf8(bytes).trimmed();
    // An empty folder would make the subtool names relative to the working directory.
    if (folder.isEmpty())
        return failure;
    exchangeFolder = folder;
    return QString();
}

float intBitsToFloat(qint32 bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString readViewportParams(PluginViewportParams& params, const QString& applicationFolder)
{
    const QString path = applicationFolder + QStringLiteral("/params.txt");
    QFile file(path);
    if (!openRegularFile(file, QIODevice::ReadOnly))
        return path;
    QByteArray bytes = file.read(kParamsFileSize);
    file.close();
    bytes.append(QByteArray(kParamsFileSize - bytes.size(), '\0'));

    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    const QColor color1 = readColor(in);
    const QColor color2 = readColor(in);
    const QColor color3 = readColor(in);
    qint32 ints[8];
    for (qint32& value : ints)
        in >> value;

    float fieldOfView = float(quint32(ints[4]) >> 1);
    if (fieldOfView < kMinFieldOfView || fieldOfView > kMaxFieldOfView)
        fieldOfView = kFallbackFieldOfView;

    // The three floats shape the background gradient together: one that is
    // not a finite number makes all three the defaults.
    float range = intBitsToFloat(ints[0]);
    float center = intBitsToFloat(ints[1]);
    float rate = intBitsToFloat(ints[2]);
    if (!std::isfinite(range) || !std::isfinite(center) || !std::isfinite(rate)) {
        qWarning().noquote() << QStringLiteral("%1 holds a background value that is not a finite number; "
                                               "the default background values are used")
                                    .arg(path);
        const QVector3D defaults = PluginViewportParams().backgroundParams();
        range = defaults.x();
        center = defaults.y();
        rate = defaults.z();
    }
    params = PluginViewportParams(color1, color2, color3, range, center, rate, ints[3] != 0, fieldOfView, ints[5] != 0,
                                  ints[6] != 0, ints[7]);
    return QString();
}

bool isSafeSubtoolName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QStringLiteral(".."));
}

QString readSubtools(QStringList& subtoolFiles, QVector<bool>& textureFlags, const QString& applicationFolder,
                     const QString& exchangeFolder)
{
    subtoolFiles.clear();
    textureFlags.clear();
    const QString path = applicationFolder + QStringLiteral("/subtools.txt");
    QFile file(path);
    if (!openRegularFile(file, QIODevice::ReadOnly))
        return path;
    const QByteArray bytes = file.readAll();
    file.close();

    const int recordCount = bytes.size() / kSubtoolRecordSize;
    if (bytes.size() % kSubtoolRecordSize != 0)
        qWarning().noquote() << "Incomplete record ignored at the end of" << path;

    QStringList files;
    QVector<bool> flags;
    for (int r = 0; r < recordCount; ++r) {
        const char* record = bytes.constData() + r * kSubtoolRecordSize;
        const qint32 textureFlag = qFromLittleEndian<qint32>(record + 4);
        const QString name = decodeSubtoolName(record + 8);
        if (name.isEmpty())
            continue;
        if (!isSafeSubtoolName(name))
            return QStringLiteral("Invalid subtool name: ") + name;
        files.append(exchangeFolder + name);
        flags.append(textureFlag != 0);
        qInfo().noquote() << "File: " + name;
    }
    if (files.size() < 2)
        return QStringLiteral("2 subtools are needed to use Orlim");
    subtoolFiles = files;
    textureFlags = flags;
    return QString();
}
