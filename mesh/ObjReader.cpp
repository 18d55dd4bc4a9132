#include "mesh/ObjReader.h"

#include "mesh/ObjTextUtils.h"
#include "mesh/ProgressNotifierProxy.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgressText = QStringLiteral("Loading obj file");
constexpr qint64 kChunk = 1 << 20;

// End-relative indices count back from the end of the complete list.
void resolveRelative(QVector<int>& indices, int from, int listSize)
{
    for (int i = from; i < indices.size(); ++i) {
        if (indices[i] < 0)
            indices[i] += listSize + 1;
    }
}

// Lines as the reader cuts them: the line ends (isObjLineEnd), and a last
// line when bytes follow the last end. Each byte is judged once the one after
// it has been seen.
bool countLines(QIODevice& device, qint64& lineCount)
{
    lineCount = 0;
    QByteArray chunk;
    char before = '\0'; // the two bytes seen last, the later one not yet judged
    char at = '\0';
    bool any = false;
    while (!device.atEnd()) {
        chunk = device.read(kChunk);
        if (chunk.isEmpty())
            return false;
        for (const char next : chunk) {
            if (any && isObjLineEnd(before, at, next))
                ++lineCount;
            before = at;
            at = next;
            any = true;
        }
    }
    // The last byte ends a line, or belongs to a last line without an end:
    // either way one line more.
    if (any)
        ++lineCount;
    return device.seek(0);
}

// Every line of the device through the shared line parser, with the line
// numbers (from 0) of the messages and the progress.
bool readObjLines(QIODevice& device, const ObjMeshLists& lists, const QString& source, QString& errorMessage,
                  bool progress)
{
    const int firstCorner = lists.polygonVertexIndices->size();
    const int firstTexCorner = lists.polygonTexCoordIndices->size();
    ProgressNotifierProxy proxy(progress);
    proxy.changeRange(kProgressText, 0, 100);
    const auto fail = [&](const QString& message) {
        errorMessage = message;
        proxy.finish();
        return false;
    };
    const QString readError = QStringLiteral("Can not load file: ") + source;

    qint64 lineCount = 0;
    if (!device.seek(0) || !countLines(device, lineCount))
        return fail(readError);

    ObjLineParser parser(lists);
    // The device is read in chunks and cut at its line ends here; a line that
    // runs past a chunk's end is completed from the next one. Whether a '\r'
    // ends a line depends on the bytes beside it: the chunk keeps the byte
    // before the current line, and its last byte is judged only once the next
    // chunk (or the end of the device) is there.
    qint64 lineNumber = -1;
    int lastProgress = -1;
    QByteArray chunk;
    int start = 0; // the current line's first byte
    int scan = 0;  // where the search for its end goes on
    bool atEnd = false;
    for (;;) {
        const char* const data = chunk.constData();
        const int size = chunk.size();
        const int judged = atEnd ? size : size - 1;
        while (scan < judged && !isObjLineEnd(data, size, scan))
            ++scan;
        const bool found = scan < judged;
        if (!found && !atEnd) {
            const int drop = std::max(0, start - 1);
            chunk.remove(0, drop);
            start -= drop;
            scan -= drop;
            const int kept = chunk.size();
            if (kept > INT_MAX - 2 * int(kChunk))
                return fail(QStringLiteral("Line too long in line ") + QString::number(lineNumber + 1));
            chunk.resize(kept + int(kChunk));
            const qint64 read = device.read(chunk.data() + kept, kChunk);
            if (read < 0)
                return fail(readError);
            chunk.resize(kept + int(read));
            atEnd = read == 0;
            continue;
        }
        const bool last = !found;
        if (last && start == size)
            break; // the file ends with its last line end, or is empty
        const char* begin = data + start;
        const char* end = data + scan;
        start = scan + 1;
        scan = start;

        ++lineNumber;
        const int value = int(100 * lineNumber / lineCount);
        if (value != lastProgress) {
            lastProgress = value;
            proxy.changeValue(kProgressText, value);
        }
        if (lineNumber == 0)
            skipUtf8ByteOrderMark(begin, end);
        const ObjLineError error = parser.parse(begin, end);
        if (error != ObjLineError::None) {
            const bool material = error == ObjLineError::MaterialName || error == ObjLineError::MaterialLibraryName;
            return fail(objLineErrorText(error)
                        + (material ? QStringLiteral(" in line: ") : QStringLiteral(" in line "))
                        + QString::number(lineNumber));
        }
        if (last)
            break;
    }

    lists.polygonStarts->append(lists.polygonVertexIndices->size());
    resolveRelative(*lists.polygonVertexIndices, firstCorner, lists.vertices->size());
    resolveRelative(*lists.polygonTexCoordIndices, firstTexCorner, lists.texCoords->size());
    proxy.finish();
    return true;
}

} // namespace

bool readObjFile(const QString& path, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                 QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices, QVector<int>& polygonStarts,
                 QVector<int>& polygonSizes, QVector<int>& polygroupIndices, QVector<QString>& polygroupNames,
                 QVector<int>& materialIndices, QVector<QString>& materialNames, QString& materialLibrary,
                 QString& errorMessage, bool progress)
{
    // Opened without waiting and checked on the open descriptor: a FIFO
    // without a writer would block the read for ever, and a directory reads
    // as an empty file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1) {
        errorMessage = QStringLiteral("Can not load file: ") + path;
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errorMessage = QStringLiteral("Can not load file: %1 (not a regular file)").arg(path);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errorMessage = QStringLiteral("Can not load file: ") + path;
        return false;
    }

    const ObjMeshLists lists{&vertices,        &texCoords,     &polygonVertexIndices, &polygonTexCoordIndices,
                             &polygonStarts,   &polygonSizes,  &polygroupIndices,     &polygroupNames,
                             &materialIndices, &materialNames, &materialLibrary};
    QByteArray decoded;
    const QByteArray head = file.peek(4);
    switch (decodeObjWideText(head.constData(), head.size(), decoded)) {
    case ObjWideText::None:
        return readObjLines(file, lists, path, errorMessage, progress);
    case ObjWideText::Unmarked:
        errorMessage =
            QStringLiteral("Can not load file: %1 (UTF-16 or UTF-32 text without a byte-order mark)").arg(path);
        return false;
    case ObjWideText::Decoded:
    case ObjWideText::TooLarge:
        break;
    }

    // UTF-16 or UTF-32 text is read as its UTF-8 form.
    if (file.size() > INT_MAX / 2) {
        errorMessage = QStringLiteral("Can not load file: %1 (too large for UTF-16 text)").arg(path);
        return false;
    }
    const QByteArray wide = file.readAll();
    if (wide.size() != file.size()
        || decodeObjWideText(wide.constData(), wide.size(), decoded) != ObjWideText::Decoded) {
        errorMessage = QStringLiteral("Can not load file: ") + path;
        return false;
    }
    QBuffer buffer(&decoded);
    buffer.open(QIODevice::ReadOnly);
    return readObjLines(buffer, lists, path, errorMessage, progress);
}

bool readObjStream(QTextStream& stream, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                   QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices,
                   QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygroupIndices,
                   QVector<QString>& polygroupNames, QVector<int>& materialIndices, QVector<QString>& materialNames,
                   QString& materialLibrary, QString& errorMessage, bool progress)
{
    stream.seek(0);
    QByteArray utf8 = stream.readAll().toUtf8();
    QBuffer buffer(&utf8);
    buffer.open(QIODevice::ReadOnly);
    const ObjMeshLists lists{&vertices,        &texCoords,     &polygonVertexIndices, &polygonTexCoordIndices,
                             &polygonStarts,   &polygonSizes,  &polygroupIndices,     &polygroupNames,
                             &materialIndices, &materialNames, &materialLibrary};
    return readObjLines(buffer, lists, QStringLiteral("stream"), errorMessage, progress);
}
