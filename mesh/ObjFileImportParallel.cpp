/*
 * Loads a text mesh in parallel and joins the parts so that they read as one sequential parse. The
 * bytes are taken whole into a FileBuffer, wide text is turned into UTF-8, and byte ranges are
 * searched for line ends. The collected line table is then cut into line ranges, each parsed into
 * its own ParsingContext. mergeContexts() joins these in file order, where names, corner starts
 * and relative indices get their final numbers. Contexts point into the buffer and the line table,
 * so both must outlive them unchanged. An import assigns its output lists only after every step
 * has succeeded.
 */
#include "mesh/ObjFileImportParallel.h"

#include "mesh/ObjTextUtils.h"
#include "mesh/ProgressNotifierProxy.h"

#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ObjFileImportParallel {

namespace {

const QString kProgressText = QStringLiteral("Loading OBJ file");
constexpr qint64 kInitialLineEnds = 10000000;
// A QVector<qint64> cannot hold many more entries than this; a file with
// more lines is refused instead of overflowing the list's int size.
constexpr qint64 kMaxLines = 200000000;
constexpr int kMaxPathUnits = 259;
// Below this many elements the merge and the index resolution run on the
// calling thread alone: waking a team costs more than the copy, and much
// more on a busy machine.
constexpr qint64 kParallelElements = 1 << 16;

// Per-context name indices mapped into the merged name list, and the merged
// index in force at the end of every context.
struct MergedNames
{
    QVector<QString> names;
    QVector<QVector<int>> localToMerged;
    QVector<int> finalCurrent;
    QVector<int> startCurrent; // the index in force when the context begins
};

// Gives each distinct name one index in order of first appearance, so contexts naming {a, b} and
// {b, c} merge to {a, b, c} with maps {0, 1} and {1, 2}. The contexts must come in file order,
// because each one starts with the index the previous one ended with.
MergedNames mergeNames(const QVector<ParsingContext>& contexts, bool materials)
{
    MergedNames merged;
    QHash<QString, int> indexOf;
    int previous = -1;
    for (const ParsingContext& c : contexts) {
        const QVector<QString>& names = materials ? c.materialNames : c.polygroupNames;
        QVector<int> map(names.size());
        for (int i = 0; i < names.size(); ++i) {
            auto found = indexOf.constFind(names[i]);
            if (found == indexOf.constEnd()) {
                merged.names.append(names[i]);
                found = indexOf.insert(names[i], merged.names.size() - 1);
            }
            map[i] = found.value();
        }
        const int current = materials ? c.currentMaterial : c.currentPolygroup;
        merged.startCurrent.append(previous);
        // A context whose own index is still -1 hands on the one it began with; before the first
        // name that is -1 too.
        previous = current != -1 ? map[current] : previous;
        merged.finalCurrent.append(previous);
        merged.localToMerged.append(map);
    }
    return merged;
}

// A local -1 belongs to a polygon read before its range set a name, so it takes the index in force
// where the range begins, and stays -1 if no earlier range set one. The output must already have
// one slot per polygon.
void fillMergedIndices(const QVector<ParsingContext>& contexts, const MergedNames& merged, bool materials,
                       QVector<int>& out)
{
    int at = 0;
    for (int c = 0; c < contexts.size(); ++c) {
        const QVector<int>& local = materials ? contexts[c].materialIndices : contexts[c].polygroupIndices;
        const QVector<int>& map = merged.localToMerged[c];
        for (int index : local)
            out[at++] = index == -1 ? merged.startCurrent[c] : map[index];
    }
}

template <typename T>
void concatenate(const QVector<ParsingContext>& contexts, QVector<T> ParsingContext::*field, QVector<T>& out)
{
    T* target = out.data();
    for (const ParsingContext& c : contexts)
        target = std::copy((c.*field).constBegin(), (c.*field).constEnd(), target);
}

// Negative entries count from the end of the complete list, whose size a single range cannot know,
// so this follows the merge. With 10 elements a stored -2 becomes 9, the last one, and -11 becomes
// 0; entries of 0 and above stay as they are.
void resolveRelative(QVector<int>& indices, int listSize)
{
    int* data = indices.data();
    const int count = indices.size();
#pragma omp parallel for schedule(static) if (count >= kParallelElements)
    for (int i = 0; i < count; ++i) {
        if (data[i] < 0)
            data[i] += listSize + 1;
    }
}

QString errnoText(const char* what, const QString& path, int error)
{
    return QStringLiteral("Can't %1 %2, errno %3").arg(QLatin1String(what), path).arg(error);
}

} // namespace

// Uses free(), so a block put into the buffer must come from malloc(). The call can be repeated
// because free() accepts null.
void FileBuffer::release()
{
    std::free(data);
    data = nullptr;
    size = 0;
}

std::FILE* openFileUtf8(const char* path, const char* mode)
{
    if (!path || !mode || !*path || !*mode)
        return nullptr;
    // Lengths are counted in UTF-16 units of the decoded text, not in bytes: 200 two-byte letters
    // take 400 bytes and still pass.
    if (QString::fromUtf8(path).size() > kMaxPathUnits || QString::fromUtf8(mode).size() > kMaxPathUnits)
        return nullptr;
    return std::fopen(path, mode);
}

// The new block replaces the buffer's old one only after the full read, so a failure leaves the
// buffer as it was and sets errorMessage.
bool readWholeFile(FileBuffer& buffer, const QString& path, QString& errorMessage)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        errorMessage = QStringLiteral("File %1 does not exist").arg(path);
        return false;
    }
    // Opening a FIFO would block until a writer appears.
    struct stat status;
    const QByteArray utf8Path = path.toUtf8();
    if (!info.isFile() || ::stat(utf8Path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        errorMessage = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    std::FILE* file = openFileUtf8(utf8Path.constData(), "rb");
    if (!file) {
        errorMessage = QStringLiteral("Can't fopen() %1, errno %2").arg(path).arg(errno);
        return false;
    }
    // Callers build the message before this runs, so errno is read before fclose() can change it.
    const auto fail = [&](const QString& message) {
        std::fclose(file);
        errorMessage = message;
        return false;
    };
    if (fseeko(file, 0, SEEK_END) != 0)
        return fail(errnoText("fseeko() file", path, errno));
    const qint64 size = ftello(file);
    if (size == -1)
        return fail(errnoText("ftello() file", path, errno));
    // One byte more than needed so that an empty file still gets a block: it
    // is read as an empty mesh, as by the sequential reader.
    char* data = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (!data)
        return fail(QStringLiteral("Can't allocate %1 bytes of memory").arg(size));
    if (fseeko(file, 0, SEEK_SET) != 0) {
        std::free(data);
        return fail(errnoText("fseeko() file", path, errno));
    }
    // fread() need not set errno when the file ends early, for example because it shrank after the
    // size was taken; the message then reports 0 and not a stale number.
    errno = 0;
    // The whole size is one item, so any short read returns 0. An empty file skips the call, since
    // reading an item of size 0 also returns 0.
    if (size > 0 && std::fread(data, size_t(size), 1, file) != 1) {
        const int error = errno;
        std::free(data);
        return fail(errnoText("read file", path, error));
    }
    std::fclose(file);
    buffer.release();
    buffer.data = data;
    buffer.size = size;
    return true;
}

namespace {

// The bytes in a block of their own, one byte longer so that no text is
// without a block.
bool bytesToBuffer(FileBuffer& buffer, const QByteArray& bytes, QString& errorMessage)
{
    char* data = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (!data) {
        errorMessage = QStringLiteral("Can't allocate %1 bytes of memory").arg(bytes.size());
        return false;
    }
    std::memcpy(data, bytes.constData(), size_t(bytes.size()));
    buffer.release();
    buffer.data = data;
    buffer.size = bytes.size();
    return true;
}

} // namespace

// Empty text succeeds without touching the buffer; other text replaces its content, or leaves it
// alone when the allocation fails.
bool textToBuffer(FileBuffer& buffer, const QString& text, QString& errorMessage)
{
    return text.isEmpty() || bytesToBuffer(buffer, text.toUtf8(), errorMessage);
}

// Cuts by bytes without regard to lines: 10 bytes in 3 ranges give [0, 3), [3, 6) and [6, 10), the
// last taking the remainder. With fewer bytes than ranges the step is 0 and all but the last are
// empty. For n of 0 or less there are no ranges.
void splitIntoLineRanges(QVector<LineEndingContext>& contexts, const FileBuffer& buffer, int n)
{
    contexts.clear();
    if (n <= 0)
        return;
    const qint64 step = buffer.size / n;
    contexts.resize(n);
    for (int i = 0; i < n; ++i) {
        contexts[i].begin = i * step;
        contexts[i].end = i + 1 == n ? buffer.size : (i + 1) * step;
        contexts[i].buffer = &buffer;
        contexts[i].lineEnds.clear();
    }
}

namespace {

// Room grows with what is found; the first reservation is bounded by the
// range, so that many small ranges do not claim 80 MB each. A '\r' is told
// from its neighbours, which may lie in the ranges either side.
void appendLineEnds(const char* data, qint64 size, qint64 begin, qint64 end, QVector<qint64>& lineEnds)
{
    lineEnds.clear();
    lineEnds.reserve(int(std::min(kInitialLineEnds, (end - begin) / 16 + 16)));
    for (qint64 i = begin; i < end; ++i) {
        const char c = data[i];
        if ((c == '\n' || c == '\r') && isObjLineEnd(data, size, i))
            lineEnds.append(i);
    }
}

} // namespace

void findLineEnds(LineEndingContext& context)
{
    appendLineEnds(context.buffer->data, context.buffer->size, context.begin, context.end, context.lineEnds);
}

// Makes one pass on the calling thread. Unlike the list of collectLineEnds(), this one has no
// leading -1, so a parse from it as it stands would miss the first line.
void findLineEndsInBuffer(const FileBuffer& buffer, QVector<qint64>& lineEnds)
{
    appendLineEnds(buffer.data, buffer.size, 0, buffer.size, lineEnds);
}

void collectLineEnds(const QVector<LineEndingContext>& contexts, QVector<qint64>& lines)
{
    qint64 total = 1;
    for (const LineEndingContext& c : contexts)
        total += c.lineEnds.size();
    lines.clear();
    lines.reserve(int(std::min(total, kMaxLines)));
    lines.append(-1);
    for (const LineEndingContext& c : contexts)
        lines.append(c.lineEnds);
}

void findLineEndsBlocking(const FileBuffer& buffer, QVector<qint64>& lines, int n)
{
    QVector<LineEndingContext> contexts;
    splitIntoLineRanges(contexts, buffer, n);
    QtConcurrent::blockingMap(contexts, findLineEnds);
    collectLineEnds(contexts, lines);
}

// Deals out whole lines, so no line is split between two parsers: 10 lines in 4 ranges give 2, 2,
// 2 and 4. With fewer lines than ranges all but the last are empty.
void buildParsingContexts(QVector<ParsingContext>& contexts, const FileBuffer& buffer, const QVector<qint64>& lines,
                          int n)
{
    contexts.clear();
    if (n <= 0)
        return;
    const int count = lines.size();
    const int step = count / n;
    contexts.resize(n);
    for (int i = 0; i < n; ++i) {
        ParsingContext& c = contexts[i];
        c.firstLine = i * step;
        c.lastLine = i + 1 == n ? count : (i + 1) * step;
        c.buffer = &buffer;
        c.lines = &lines;
    }
}

// Runs on pool threads without locks: the buffer and the line table are only read, and all results
// go into the task's own context.
void parseLines(ParsingContext& context)
{
    const QVector<qint64>& lines = *context.lines;
    const char* const data = context.buffer->data;
    const ObjMeshLists lists{&context.vertices,
                             &context.texCoords,
                             &context.polygonVertexIndices,
                             &context.polygonTexCoordIndices,
                             &context.polygonStarts,
                             &context.polygonSizes,
                             &context.polygroupIndices,
                             &context.polygroupNames,
                             &context.materialIndices,
                             &context.materialNames,
                             &context.materialLibrary};
    ObjLineParser parser(lists, context.lastLine - context.firstLine);

    for (int k = context.firstLine; k < context.lastLine; ++k) {
        const char* begin = data + lines[k] + 1;
        const char* const end = data + (k + 1 < lines.size() ? lines[k + 1] : context.buffer->size);
        // k counts lines of the whole file, so only the range with the first line looks for the
        // mark.
        if (k == 0)
            skipUtf8ByteOrderMark(begin, end);
        const ObjLineError error = parser.parse(begin, end);
        // Parsing stops at the range's first error. Lines are reported from 1, and elements read
        // so far stay in the context, which the merge then refuses.
        if (error != ObjLineError::None) {
            context.errorText = objLineErrorText(error);
            context.errorLine = k + 1;
            break;
        }
        if (context.facesTextured == -1 && parser.facesTextured() != -1) {
            context.facesTextured = parser.facesTextured();
            context.firstFaceLine = k + 1;
        }
    }
    context.currentPolygroup = parser.currentPolygroup();
    context.currentMaterial = parser.currentMaterial();
}

// Expects the contexts in file order and a fresh result, since an error text already in it ends
// the merge and library text is appended. On an error the result's lists stay unfilled. A null
// proxy means no progress reports.
void mergeContexts(const QVector<ParsingContext>& contexts, ParsingContext& result, ProgressNotifierProxy* proxy)
{
    // The earliest error of the file: a range's own, or the first face of a
    // range whose faces disagree with the earlier ranges' about texture indices.
    int facesTextured = -1;
    for (const ParsingContext& c : contexts) {
        // A range records its face kind only from a line that parsed, and stops at its first
        // error, so firstFaceLine lies before errorLine and the disagreement is tested first.
        if (c.facesTextured != -1 && facesTextured != -1 && c.facesTextured != facesTextured) {
            result.errorText = objLineErrorText(ObjLineError::MixedTextureCorners);
            result.errorLine = c.firstFaceLine;
            break;
        }
        if (!c.errorText.isEmpty()) {
            result.errorText = c.errorText;
            result.errorLine = c.errorLine;
            break;
        }
        if (facesTextured == -1)
            facesTextured = c.facesTextured;
    }
    if (!result.errorText.isEmpty())
        return;

    qint64 vertexCount = 0, texCoordCount = 0, cornerCount = 0, texCornerCount = 0, polygonCount = 0;
    for (const ParsingContext& c : contexts) {
        vertexCount += c.vertices.size();
        texCoordCount += c.texCoords.size();
        cornerCount += c.polygonVertexIndices.size();
        texCornerCount += c.polygonTexCoordIndices.size();
        polygonCount += c.polygonSizes.size();
    }
    if (std::max({vertexCount, texCoordCount, cornerCount + 1, texCornerCount}) >= INT_MAX) {
        result.errorText = QStringLiteral("Too many elements for one mesh");
        return;
    }

    // Every list is sized here, before the parallel region, so that the
    // tasks only copy and a failed allocation cannot happen on a team thread.
    result.vertices.resize(int(vertexCount));
    result.texCoords.resize(int(texCoordCount));
    result.polygonVertexIndices.resize(int(cornerCount));
    result.polygonTexCoordIndices.resize(int(texCornerCount));
    result.polygonSizes.resize(int(polygonCount));
    result.polygonStarts.resize(int(polygonCount));
    result.polygroupIndices.resize(int(polygonCount));
    result.materialIndices.resize(int(polygonCount));
    const MergedNames groups = mergeNames(contexts, false);
    const MergedNames materials = mergeNames(contexts, true);
    result.polygroupNames = groups.names;
    result.materialNames = materials.names;
    result.currentPolygroup = groups.finalCurrent.isEmpty() ? -1 : groups.finalCurrent.last();
    result.currentMaterial = materials.finalCurrent.isEmpty() ? -1 : materials.finalCurrent.last();
    // Every "mtllib" line adds to the text, as in the sequential reader, so
    // the result does not depend on where the ranges are cut.
    for (const ParsingContext& c : contexts)
        result.materialLibrary += c.materialLibrary;

    const int contextCount = contexts.size();
    const bool large = vertexCount + cornerCount >= kParallelElements;
#pragma omp parallel for schedule(static) if (large)
    // Each task writes lists that no other task touches, so they need no lock. Starts share task 4
    // with sizes; the others fill one list each.
    for (int task = 0; task < 7; ++task) {
        switch (task) {
        case 0:
            concatenate(contexts, &ParsingContext::vertices, result.vertices);
            break;
        case 1:
            concatenate(contexts, &ParsingContext::texCoords, result.texCoords);
            break;
        case 2: {
            int* target = result.polygonVertexIndices.data();
            for (int i = 0; i < contextCount; ++i) {
                const QVector<int>& local = contexts[i].polygonVertexIndices;
                target = std::copy(local.constBegin(), local.constEnd(), target);
                // Moves the progress from 90 up towards 100: four contexts report 90, 92, 95 and
                // 97. The call may come from any thread of the team.
                if (proxy)
                    proxy->changeValue(kProgressText, 90 + int(float(i) / float(contextCount) * 10.0f));
            }
            break;
        }
        case 3:
            concatenate(contexts, &ParsingContext::polygonTexCoordIndices, result.polygonTexCoordIndices);
            break;
        case 4: {
            concatenate(contexts, &ParsingContext::polygonSizes, result.polygonSizes);
            int at = 0;
            int offset = 0;
            // Local starts count from the range's own first corner, so the corners of earlier
            // ranges are added. Starts {0, 4} with 7 corners followed by {0, 3} become 0, 4, 7,
            // 10.
            for (const ParsingContext& c : contexts) {
                for (int start : c.polygonStarts)
                    result.polygonStarts[at++] = start + offset;
                offset += c.polygonVertexIndices.size();
            }
            break;
        }
        case 5:
            fillMergedIndices(contexts, groups, false, result.polygroupIndices);
            break;
        case 6:
            fillMergedIndices(contexts, materials, true, result.materialIndices);
            break;
        }
    }

    // The closing total comes after the loop, whose end waits for all tasks, and makes the starts
    // one longer than the sizes.
    result.polygonStarts.append(result.polygonVertexIndices.size());
    resolveRelative(result.polygonVertexIndices, result.vertices.size());
    resolveRelative(result.polygonTexCoordIndices, result.texCoords.size());
}

// Reports no progress and catches nothing, so a task's exception reaches the caller, while parse
// errors arrive in result.
void parseBlocking(const FileBuffer& buffer, const QVector<qint64>& lines, int n, ParsingContext& result)
{
    QVector<ParsingContext> contexts;
    buildParsingContexts(contexts, buffer, lines, n);
    QtConcurrent::blockingMap(contexts, parseLines);
    mergeContexts(contexts, result, nullptr);
}

bool importObjFile(const QString& path, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                   QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices,
                   QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygroupIndices,
                   QVector<QString>& polygroupNames, QVector<int>& materialIndices, QVector<QString>& materialNames,
                   QString& materialLibrary, QString& errorMessage, bool progress)
{
    // Two ranges per thread let free threads take over when some ranges cost more; 8 threads give
    // 16.
    return importObjFileInRanges(path, vertices, texCoords, polygonVertexIndices, polygonTexCoordIndices, polygonStarts,
                                 polygonSizes, polygroupIndices, polygroupNames, materialIndices, materialNames,
                                 materialLibrary, errorMessage, progress, 2 * std::max(1, QThread::idealThreadCount()));
}

// Must run before the line search, since decoding replaces the block and with it every byte
// offset. Text that is not wide is left as it is.
bool decodeWideText(FileBuffer& buffer, const QString& path, QString& errorMessage)
{
    QByteArray utf8;
    switch (decodeObjWideText(buffer.data, buffer.size, utf8)) {
    case ObjWideText::None:
        return true;
    case ObjWideText::Unmarked:
        errorMessage = QStringLiteral("File %1 is UTF-16 or UTF-32 text without a byte-order mark").arg(path);
        return false;
    case ObjWideText::TooLarge:
        errorMessage = QStringLiteral("File %1 is too large for UTF-16 text").arg(path);
        return false;
    case ObjWideText::Decoded:
        break;
    }
    return bytesToBuffer(buffer, utf8, errorMessage);
}

bool importObjFileInRanges(const QString& path, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                           QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices,
                           QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygroupIndices,
                           QVector<QString>& polygroupNames, QVector<int>& materialIndices,
                           QVector<QString>& materialNames, QString& materialLibrary, QString& errorMessage,
                           bool progress, int ranges)
{
    ProgressNotifierProxy proxy(progress);
    proxy.changeRange(kProgressText, 0, 100);
    FileBuffer buffer;
    if (!readWholeFile(buffer, path, errorMessage) || !decodeWideText(buffer, path, errorMessage)) {
        proxy.finish();
        return false;
    }

    ParsingContext result;
    try {
        proxy.changeValue(kProgressText, 10);
        // With no range at all the merge would give an empty mesh and no error.
        const int n = std::max(1, ranges);

        QVector<qint64> lines;
        {
            QVector<LineEndingContext> lineContexts;
            splitIntoLineRanges(lineContexts, buffer, n);
            QFuture<void> search = QtConcurrent::map(lineContexts, findLineEnds);
            proxy.setFuture(search, kProgressText, false);
            proxy.setSubRange(10, 20);
            proxy.waitForFinished();
            search.waitForFinished(); // rethrows what a task threw
            // Checked before the lists are joined, because collectLineEnds() limits only what it
            // reserves. The 1 counts the leading -1.
            qint64 total = 1;
            for (const LineEndingContext& c : lineContexts)
                total += c.lineEnds.size();
            if (total > kMaxLines) {
                errorMessage = QStringLiteral("File %1 has too many lines").arg(path);
                proxy.finish();
                return false;
            }
            collectLineEnds(lineContexts, lines);
        }
        proxy.changeValue(kProgressText, 30);

        QVector<ParsingContext> contexts;
        buildParsingContexts(contexts, buffer, lines, n);
        QFuture<void> parse = QtConcurrent::map(contexts, parseLines);
        proxy.setFuture(parse, kProgressText, false);
        proxy.setSubRange(30, 90);
        proxy.waitForFinished();
        parse.waitForFinished();

        mergeContexts(contexts, result, &proxy);
    } catch (const std::bad_alloc&) {
        result.errorText = QStringLiteral("Not enough memory");
    } catch (const QUnhandledException&) {
        // QtConcurrent passes on a task's exception in this form unless it derives from
        // QException, as std::bad_alloc does not.
        result.errorText = QStringLiteral("Not enough memory");
    }
    proxy.changeValue(kProgressText, 100);

    if (!result.errorText.isEmpty()) {
        errorMessage = result.errorLine > 0
                           ? result.errorText + QStringLiteral(" in line ") + QString::number(result.errorLine)
                           : result.errorText;
        proxy.finish();
        return false;
    }
    // QVector assignment shares the data, so no elements are copied here, and the caller's lists
    // are all replaced together.
    vertices = result.vertices;
    texCoords = result.texCoords;
    polygonVertexIndices = result.polygonVertexIndices;
    polygonTexCoordIndices = result.polygonTexCoordIndices;
    polygonStarts = result.polygonStarts;
    polygonSizes = result.polygonSizes;
    polygroupIndices = result.polygroupIndices;
    polygroupNames = result.polygroupNames;
    materialIndices = result.materialIndices;
    materialNames = result.materialNames;
    materialLibrary = result.materialLibrary;
    proxy.finish();
    return true;
}

} // namespace ObjFileImportParallel
