#pragma once
// Parallel reader of Wavefront OBJ text into the flat arrays of the polygon
// mesh: the whole file is read into memory with one call, its line ends are
// searched in byte ranges on Qt's global thread pool, the lines are parsed in
// line ranges there as well, and the per-range results are merged in one
// OpenMP region. It understands the same OBJ subset and tokenizes the same way
// as the sequential readObjFile (mesh/ObjReader.h): every line goes through
// the same line parser (ObjLineParser in mesh/ObjTextUtils.h), so both give
// the same mesh for any file and any number of ranges. Its own differences:
// error lines are numbered from 1, and the messages of reading the file.
//
// Nothing in the application reaches this reader; GeomStack's OBJ constructors
// choose it with reader mode 1.
//
// Threads: importObjFile is called on one thread, which waits in a local
// event loop (user input excluded) for the pool tasks; each task writes only
// its own context. Failure: false with the message set; the mesh arrays are
// replaced only on success, so a failed import leaves them as they were.
// Progress "Loading OBJ file" from 0 to 100 when asked for, always finished.

#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

#include <cstdio>

class ProgressNotifierProxy;

namespace ObjFileImportParallel {

// The whole file in one block of the C heap, released by release() or the
// destructor. Move-only.
struct FileBuffer
{
    qint64 size = 0;
    char* data = nullptr;

    FileBuffer() = default;
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    ~FileBuffer() { release(); }
    void release();
};

// One byte range of the line-end search.
struct LineEndingContext
{
    qint64 begin = 0;
    qint64 end = 0;
    const FileBuffer* buffer = nullptr;
    // Offsets of the bytes of the range that end a line (isObjLineEnd in
    // mesh/ObjTextUtils.h: '\n', or a '\r' without a '\n' beside it), ascending.
    QVector<qint64> lineEnds;
};

// One line range of the parse; also the merged result. Polygon starts are
// local to the context and lack the closing entry until the merge adds it.
struct ParsingContext
{
    int firstLine = 0;
    int lastLine = 0; // exclusive
    const FileBuffer* buffer = nullptr;
    // -1, then the offset of every byte of the file that ends a line: line k
    // runs from lines[k] + 1 to lines[k + 1] - 1 (the last line to the end of
    // the file).
    const QVector<qint64>* lines = nullptr;

    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<int> polygonVertexIndices;
    QVector<int> polygonTexCoordIndices;
    QVector<int> polygonStarts;
    QVector<int> polygonSizes;
    QVector<QString> polygroupNames;
    QVector<int> polygroupIndices;
    int currentPolygroup = -1;
    QVector<QString> materialNames;
    QVector<int> materialIndices;
    int currentMaterial = -1;
    QString materialLibrary;
    // Whether this range's faces carry texture indices (-1 before its first
    // face) and the 1-based line of that face: every face of a file gives
    // texture indices on all its corners, or none does.
    int facesTextured = -1;
    int firstFaceLine = 0;
    QString errorText;
    int errorLine = 0; // 1-based, 0 while there is no error
};

bool importObjFile(const QString& path, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                   QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices,
                   QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygroupIndices,
                   QVector<QString>& polygroupNames, QVector<int>& materialIndices, QVector<QString>& materialNames,
                   QString& materialLibrary, QString& errorMessage, bool progress);

// As importObjFile with the file cut into the given number of ranges (at
// least one) for both the line-end search and the parse; the result is the
// same for every count.
bool importObjFileInRanges(const QString& path, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                           QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices,
                           QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygroupIndices,
                           QVector<QString>& polygroupNames, QVector<int>& materialIndices,
                           QVector<QString>& materialNames, QString& materialLibrary, QString& errorMessage,
                           bool progress, int ranges);

// Regular files only: anything else (a directory, a FIFO) is "not a file".
// An empty file gives an empty buffer (with a block), read as an empty mesh.
bool readWholeFile(FileBuffer& buffer, const QString& path, QString& errorMessage);
// Null for an empty path or mode and for a path longer than 259 UTF-16 units.
std::FILE* openFileUtf8(const char* path, const char* mode);
// Text that starts with a UTF-16 or UTF-32 byte-order mark is replaced by its
// UTF-8 form, as the sequential reader reads it.
bool decodeWideText(FileBuffer& buffer, const QString& path, QString& errorMessage);
// The UTF-8 bytes of text become the buffer; empty text leaves it untouched.
bool textToBuffer(FileBuffer& buffer, const QString& text, QString& errorMessage);

// n byte ranges of equal length, the last one ending at the file's end.
void splitIntoLineRanges(QVector<LineEndingContext>& contexts, const FileBuffer& buffer, int n);
void findLineEnds(LineEndingContext& context);
void findLineEndsInBuffer(const FileBuffer& buffer, QVector<qint64>& lineEnds);
// -1 followed by every context's offsets in context order.
void collectLineEnds(const QVector<LineEndingContext>& contexts, QVector<qint64>& lines);
void findLineEndsBlocking(const FileBuffer& buffer, QVector<qint64>& lines, int n);

// n line ranges of equal length, the last one ending at the last line.
void buildParsingContexts(QVector<ParsingContext>& contexts, const FileBuffer& buffer, const QVector<qint64>& lines,
                          int n);
void parseLines(ParsingContext& context);
// File order merge; the first failing context's error is the only result
// then. proxy may be null.
void mergeContexts(const QVector<ParsingContext>& contexts, ParsingContext& result, ProgressNotifierProxy* proxy);
void parseBlocking(const FileBuffer& buffer, const QVector<qint64>& lines, int n, ParsingContext& result);

} // namespace ObjFileImportParallel
