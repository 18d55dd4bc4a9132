#pragma once
// The small text routines shared by the OBJ readers and the writer: a fast
// float parser, the line tokenizer, the face-corner parser, the number
// formatter, and the line parser and text decoding through which both readers
// see every file, so that they give the same mesh for it. Pure functions over
// caller-owned buffers, and a line parser owned by one read; any thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

#include <string>
#include <vector>

namespace ObjFileImportParallel {

// Parses a leading decimal number (optional sign, digits with one point, an
// optional exponent) and ignores whatever follows. No digits give a signed
// zero, and so does a zero mantissa whatever its exponent. Exponents beyond
// +-511 are clamped and set errno to ERANGE. Only the first 18 digits count;
// the exponent keeps the magnitude.
float parseObjFloat(const char* text);

} // namespace ObjFileImportParallel

// Splits a line in place at single spaces (tabs are ordinary characters;
// runs of spaces give no empty tokens): every token is NUL-terminated inside
// the line and pointed to from tokens, which is cleared first. The whole line
// counts, however long.
void splitObjLine(std::string& line, std::vector<char*>& tokens);

// Parses one face corner "v", "v/vt", "v/vt/vn" or "v//vn" (changing the token
// in place) into 0-based indices; an absent or zero part gives -1. Negative
// (end-relative) indices stay negative, one lower than written.
void parseObjFaceVertex(char* token, int& vertexIndex, int& texCoordIndex, int& normalIndex);

// Prints value with `decimals` decimals into buffer (bufferSize bytes,
// always NUL-terminated) and strips trailing zeros and a bare decimal point;
// a decimal comma of the C locale becomes a point.
void formatObjNumber(double value, int decimals, int bufferSize, char* buffer);

// The mesh lists one OBJ read appends to, with the meaning given in
// mesh/ObjReader.h. Every pointer must be set.
struct ObjMeshLists
{
    QVector<QVector3D>* vertices = nullptr;
    QVector<QVector2D>* texCoords = nullptr;
    QVector<int>* polygonVertexIndices = nullptr;
    QVector<int>* polygonTexCoordIndices = nullptr;
    QVector<int>* polygonStarts = nullptr;
    QVector<int>* polygonSizes = nullptr;
    QVector<int>* polygroupIndices = nullptr;
    QVector<QString>* polygroupNames = nullptr;
    QVector<int>* materialIndices = nullptr;
    QVector<QString>* materialNames = nullptr;
    QString* materialLibrary = nullptr;
};

// Why a line was refused; objLineErrorText words it, each reader numbers it.
enum class ObjLineError
{
    None,
    VertexCoordinate,
    NonFiniteVertexCoordinate,
    TextureCoordinate,
    NonFiniteTextureCoordinate,
    Face,
    VertexIndex,
    MixedTextureCorners,
    MaterialName,
    MaterialLibraryName,
};

// "Wrong vertex coordinate" and the like, without a line number.
QString objLineErrorText(ObjLineError error);

// Where both readers cut OBJ text into lines: every '\n' ends a line, and so
// does every '\r' without a '\n' right before or after it. A '\r' beside a
// '\n' belongs to that line end, so LF, CR LF, LF CR and a lone CR each end
// one line. The neighbours are the bytes before and after, 0 where there is
// none (the start or the end of the text).
inline bool isObjLineEnd(char before, char at, char after)
{
    return at == '\n' || (at == '\r' && before != '\n' && after != '\n');
}

// Whether data[i] ends a line, with data[0, size) as the text around it.
inline bool isObjLineEnd(const char* data, qint64 size, qint64 i)
{
    return isObjLineEnd(i > 0 ? data[i - 1] : '\0', data[i], i + 1 < size ? data[i + 1] : '\0');
}

// Reads OBJ lines one at a time into the lists, with the polygroup and
// material in force and whether the faces so far carry texture indices. Both
// readers hand it every line, so the rules live here once:
// - a line is its bytes between two line ends (isObjLineEnd); a '\r' at its
//   start or end is the half of a LF CR or CR LF pair and belongs to the line
//   end, and a NUL byte ends the line's text;
// - tokens are separated by spaces only (splitObjLine): a tab or other white
//   space is part of a token, so "g a<TAB>" names the group "a<TAB>";
// - names (groups, materials, libraries) are UTF-8; a name that is not valid
//   UTF-8 is read byte for byte as Latin-1, so distinct names stay distinct;
// - coordinates that are not finite ("nan", "inf", or beyond the float range)
//   are refused.
// The caller skips a byte-order mark at the start of the file's first line
// (skipUtf8ByteOrderMark). Polygon starts are offsets into the lists' corner
// array; relative indices stay negative for the caller to resolve.
class ObjLineParser
{
public:
    // With reserve > 0 the vertex and texture lists reserve that many entries
    // when their first entry arrives.
    explicit ObjLineParser(const ObjMeshLists& lists, int reserve = 0);

    ObjLineError parse(const char* begin, const char* end);

    int currentPolygroup() const { return m_polygroup.current; }
    int currentMaterial() const { return m_material.current; }
    // -1 before the first face, then whether the faces carry texture indices.
    int facesTextured() const { return m_facesTextured; }

private:
    struct NamedSelection
    {
        int current = -1;
        QString currentName;
        QHash<QString, int> indexOf;
        void select(const QString& name, QVector<QString>& names);
    };

    ObjLineError parseFace();

    ObjMeshLists m_lists;
    int m_reserve = 0;
    int m_facesTextured = -1;
    NamedSelection m_polygroup;
    NamedSelection m_material;
    std::string m_line;
    std::vector<char*> m_tokens;
};

// Moves begin past a UTF-8 byte-order mark, if the text starts with one.
void skipUtf8ByteOrderMark(const char*& begin, const char* end);

enum class ObjWideText
{
    None,     // no UTF-16 or UTF-32 byte-order mark: the bytes are the text
    Decoded,  // utf8 holds the text, without its mark
    TooLarge, // marked, but too large to decode in memory
    Unmarked, // a NUL among the first two bytes: wide text without a mark
};

// Text that starts with a UTF-16 or UTF-32 byte-order mark is decoded by
// Qt's codec for that mark and handed back as UTF-8; both readers decode such
// a file this way before they parse it. Text with a NUL among its first two
// bytes is taken for wide text without its mark (no OBJ text starts so),
// which both readers refuse.
ObjWideText decodeObjWideText(const char* data, qint64 size, QByteArray& utf8);
