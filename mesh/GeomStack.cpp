/*
 * Builds, copies, cuts, checks, streams and compares polygon meshes held as flat arrays. Data from
 * an OBJ file goes through a reader into a temporary mesh, then through the index check and the
 * normal computation, and only then replaces the mesh. Binary data goes through readArrays, which
 * has to mirror writeToStream and leaves index checking to the caller. Both ways of cutting out a
 * sub-mesh share extractSubMeshArrays and differ in what they do with normals and materials
 * afterwards.
 */
#include "mesh/GeomStack.h"

#include "mesh/IndexUtils.h"
#include "mesh/ObjFileImportParallel.h"
#include "mesh/ObjReader.h"
#include "mesh/ObjWriter.h"

#include <QDebug>

#include <QIODevice>

#include <limits>

namespace GeometryStack2 {

namespace {

// The fixed allowance for the mesh object itself in bytesUsed().
constexpr int kObjectBytes = 104;

template <typename Member>
int arrayBytes(const Member& array, bool capacity)
{
    return int(sizeof(typename Member::value_type)) * (capacity ? array.capacity() : array.size());
}

// Example without texture coordinates: one quad has 4 vertices (48), 4 normals (48), 4 corners
// (16), 1 size (4), 2 starts (8) and 1 polygroup index (4), 128 bytes in all; bytesUsed() then
// gives 232.
int arraysBytes(const GeomStack& m, bool capacity)
{
    // Each stored float takes 4 bytes, whatever padding QVector3D might add.
    return 12 * (capacity ? m.vertices.capacity() : m.vertices.size())
           + 8 * (capacity ? m.texCoords.capacity() : m.texCoords.size())
           + 12 * (capacity ? m.normals.capacity() : m.normals.size()) + arrayBytes(m.polygonVertexIndices, capacity)
           + arrayBytes(m.polygonTexCoordIndices, capacity) + arrayBytes(m.polygonSizes, capacity)
           + arrayBytes(m.polygonStarts, capacity) + arrayBytes(m.polygroupIndices, capacity);
}

// Reads one array as Qt's container reader does (count, then elements; the
// array is cleared when an element cannot be read), except that a damaged
// count cannot make it reserve more than the remaining bytes can hold, and a
// failure stays set so that the later arrays come back empty.
template <typename T>
void readArray(QDataStream& stream, QVector<T>& array, int minElementBytes)
{
    // Cleared before the status check, so that an array after a failed one ends up empty instead
    // of keeping old contents.
    array.clear();
    if (stream.status() != QDataStream::Ok)
        return;
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return;
    // The containers count in int, so a larger count cannot be real; it also has to be ruled out
    // before the cast in reserve().
    if (count > quint32(std::numeric_limits<int>::max())) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    // Example: a damaged count of one million with 24 bytes left and 12 bytes per element reserves
    // 2 elements, and the loop then fails on the third. A sequential device cannot tell how much
    // is still to come, so there the reservation stops at 65536 and append() grows the array
    // beyond that if needed.
    qint64 reservation = count;
    const QIODevice* device = stream.device();
    if (device && !device->isSequential())
        reservation = qMin(reservation, device->bytesAvailable() / minElementBytes);
    else
        reservation = qMin<qint64>(reservation, 1 << 16);
    array.reserve(int(reservation));
    for (quint32 i = 0; i < count; ++i) {
        T value;
        stream >> value;
        if (stream.status() != QDataStream::Ok) {
            array.clear();
            return;
        }
        array.append(value);
    }
}

// The order must stay the same as in writeToStream(), because the stream carries no names or tags.
// materialLibrary is not part of the stream, so a mesh read back has an empty one.
void readArrays(QDataStream& stream, GeomStack& m)
{
    // QDataStream writes a float as 8 bytes when its precision is set to double, so a 3D vector
    // takes 24 bytes there and 12 in single precision. A string takes at least the 4 bytes of its
    // length.
    const int realBytes = stream.floatingPointPrecision() == QDataStream::DoublePrecision ? 8 : 4;
    readArray(stream, m.vertices, 3 * realBytes);
    readArray(stream, m.texCoords, 2 * realBytes);
    readArray(stream, m.normals, 3 * realBytes);
    readArray(stream, m.polygonVertexIndices, 4);
    readArray(stream, m.polygonTexCoordIndices, 4);
    readArray(stream, m.polygonSizes, 4);
    readArray(stream, m.polygonStarts, 4);
    readArray(stream, m.polygroupIndices, 4);
    readArray(stream, m.polygroupNames, 4);
    readArray(stream, m.materialIndices, 4);
    readArray(stream, m.materialNames, 4);
}

// Stops at the first bad index. Valid values run from 0 to count - 1: with 8 vertices, index 8
// already fails. tooLargeText needs two placeholders, the index first and the count second.
bool checkIndexRange(const QVector<int>& indices, int count, const char* negativeText, const char* tooLargeText,
                     QString& message)
{
    for (int index : indices) {
        if (index < 0) {
            message = QString::fromLatin1(negativeText);
            return false;
        }
        if (index >= count) {
            message = QString::fromLatin1(tooLargeText).arg(index).arg(count);
            return false;
        }
    }
    return true;
}

} // namespace

// The single 0 keeps the rule that polygonStarts has one entry more than there are polygons, even
// with no polygon at all.
GeomStack::GeomStack() : polygonStarts(1, 0) {}

GeomStack::GeomStack(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                     const QVector<int>& polygonSizes, const QVector<int>& polygonStarts,
                     const QVector<QVector2D>& texCoords, const QVector<int>& polygonTexCoordIndices,
                     const QVector<QVector3D>& normals, const QVector<int>& polygroupIndices,
                     const QVector<QString>& polygroupNames, const QVector<int>& materialIndices,
                     const QVector<QString>& materialNames, const QString& materialLibrary)
    : vertices(vertices), texCoords(texCoords), normals(normals), polygonVertexIndices(polygonVertexIndices),
      polygonTexCoordIndices(polygonTexCoordIndices), polygonSizes(polygonSizes), polygonStarts(polygonStarts),
      polygroupIndices(polygroupIndices), polygroupNames(polygroupNames), materialIndices(materialIndices),
      materialNames(materialNames), materialLibrary(materialLibrary)
{
    // The parameters hide the members of the same name, so this-> is needed to reach the mesh's
    // own arrays.
    if (this->normals.isEmpty())
        computeVertexNormals();
    // One entry per polygon lets later code index by polygon without asking first; -1 means no
    // group.
    if (this->polygroupIndices.isEmpty())
        this->polygroupIndices = QVector<int>(polygonSizes.size(), -1);
    if (this->materialIndices.isEmpty())
        this->materialIndices = QVector<int>(polygonSizes.size(), -1);
}

// The members start out empty, as extractSubMeshArrays needs, since it appends. The normals it
// copies are then replaced by ones computed from the kept polygons alone, so vertices on the cut
// no longer feel the neighbours that were left out.
GeomStack::GeomStack(const GeomStack& source, const QVector<int>& polygonList, QVector<int>* vertexMap)
{
    extractSubMeshArrays(source.vertices, source.polygonVertexIndices, source.polygonSizes, source.polygonStarts,
                         source.texCoords, source.polygonTexCoordIndices, source.normals, source.polygroupIndices,
                         source.polygroupNames, polygonList, vertices, polygonVertexIndices, polygonSizes,
                         polygonStarts, texCoords, polygonTexCoordIndices, normals, polygroupIndices, polygroupNames,
                         vertexMap);
    computeVertexNormals();
}

// Reads with the stream's default settings, which must match those in toByteArray(). message is
// written on failure only, so the caller should pass it in empty. Index values are not looked at
// here.
GeomStack::GeomStack(QByteArray& bytes, QString& message)
{
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    readArrays(stream, *this);
    if (stream.status() != QDataStream::Ok)
        message = QStringLiteral("Cannot create GeomStack: byteStream reading error");
}

GeomStack::GeomStack(QDataStream& stream)
{
    readArrays(stream, *this);
}

GeomStack::~GeomStack() = default;

// A change of order or a new array here needs the same change in readArrays(), and makes data
// written earlier unreadable.
QDataStream& GeomStack::writeToStream(QDataStream& stream)
{
    stream << vertices << texCoords << normals << polygonVertexIndices << polygonTexCoordIndices << polygonSizes
           << polygonStarts << polygroupIndices << polygroupNames << materialIndices << materialNames;
    return stream;
}

int GeomStack::bytesUsed() const
{
    return arraysBytes(*this, false) + kObjectBytes;
}

int GeomStack::bytesReserved() const
{
    return arraysBytes(*this, true);
}

QByteArray GeomStack::toByteArray() const
{
    // The qualified call below bypasses the virtual table: a subclass override does not alter
    // these bytes, which the QByteArray constructor reads back as the plain arrays.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // writeToStream only reads the members; it is non-const for the sake of
    // its place in the virtual table.
    const_cast<GeomStack*>(this)->GeomStack::writeToStream(stream);
    return bytes;
}

// Not virtual: called on an object of a subclass, it still gives a plain GeomStack.
GeomStack* GeomStack::clone() const
{
    return new GeomStack(*this);
}

// The source normals arrive filled, so the constructor keeps them; if the source has none, it
// computes them. The empty material list makes it fill in -1 for each polygon.
GeomStack* GeomStack::extractSubMesh(const QVector<int>& polygonList, QVector<int>* vertexMap) const
{
    QVector<QVector3D> newVertices, newNormals;
    QVector<QVector2D> newTexCoords;
    QVector<int> newCorners, newSizes, newStarts, newTexCorners, newGroups;
    QVector<QString> newGroupNames;
    extractSubMeshArrays(vertices, polygonVertexIndices, polygonSizes, polygonStarts, texCoords, polygonTexCoordIndices,
                         normals, polygroupIndices, polygroupNames, polygonList, newVertices, newCorners, newSizes,
                         newStarts, newTexCoords, newTexCorners, newNormals, newGroups, newGroupNames, vertexMap);
    return new GeomStack(newVertices, newCorners, newSizes, newStarts, newTexCoords, newTexCorners, newNormals,
                         newGroups, newGroupNames, QVector<int>(), QVector<QString>(), QString());
}

int GeomStack::materialIndexByName(const QString& name) const
{
    return materialNames.indexOf(name);
}

// Looks at index values and the number of texture corners, not at polygonStarts or polygonSizes.
bool GeomStack::validateIndices(QString& message) const
{
    if (!checkIndexRange(polygonVertexIndices, vertices.size(), "Vertex index can not be negative",
                         "Invalid vertex index %1 The model only has %2 vertices.", message))
        return false;
    // Texture corners are walked with the vertex corners' starts.
    if (!polygonTexCoordIndices.isEmpty() && polygonTexCoordIndices.size() != polygonVertexIndices.size()) {
        message = QStringLiteral("The model has %1 texture coordinate indices for %2 polygon corners.")
                      .arg(polygonTexCoordIndices.size())
                      .arg(polygonVertexIndices.size());
        return false;
    }
    // With no texture indices the loop has nothing to check and the mesh passes. With indices but
    // no texture coordinates, the first index fails.
    return checkIndexRange(polygonTexCoordIndices, texCoords.size(), "Texture coordinate index can not be negative",
                           "Invalid texture coordinate index %1 The model only has %2 texture coordinates.", message);
}

// The namespace is spelled out because inside the class the plain name finds this member instead
// of the free function.
void GeomStack::computeVertexNormals()
{
    normals = GeometryStack2::computeVertexNormals(vertices, polygonVertexIndices, polygonStarts);
}

// Derived data counts too: the same geometry with different normals, or with another material
// library name, is unequal.
bool GeomStack::operator==(const GeomStack& other) const
{
    return vertices == other.vertices && texCoords == other.texCoords && normals == other.normals
           && polygonVertexIndices == other.polygonVertexIndices
           && polygonTexCoordIndices == other.polygonTexCoordIndices && polygonSizes == other.polygonSizes
           && polygonStarts == other.polygonStarts && polygroupIndices == other.polygroupIndices
           && polygroupNames == other.polygroupNames && materialIndices == other.materialIndices
           && materialNames == other.materialNames && materialLibrary == other.materialLibrary;
}

QVector<QVector3D> computeVertexNormals(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                                        const QVector<int>& polygonStarts)
{
    const int vertexCount = vertices.size();
    const int cornerTotal = polygonVertexIndices.size();
    QVector<QVector3D> sums(vertexCount, QVector3D());
    auto valid = [&](int v) { return v >= 0 && v < vertexCount; };
    for (int p = 0; p + 1 < polygonStarts.size(); ++p) {
        const int s = polygonStarts[p];
        const int e = polygonStarts[p + 1];
        // Skips empty polygons and ranges outside the corner array. It also guarantees n > 0 for
        // the remainders below.
        if (s < 0 || e > cornerTotal || e <= s)
            continue;
        const int n = e - s;
        // Corner 0 goes last: float sums depend on their order, and a fixed
        // order keeps the normals reproducible.
        for (int step = 1; step <= n; ++step) {
            // For a quad the steps 1, 2, 3, 4 visit the corners 1, 2, 3, 0.
            const int j = step % n;
            const int vp = polygonVertexIndices[s + j];
            const int vn = polygonVertexIndices[s + (j + 1) % n];
            // Adding n before subtracting 1 keeps the remainder from going negative: corner 0 of a
            // quad gives (0 + 4 - 1) % 4 = 3.
            const int vr = polygonVertexIndices[s + (j + n - 1) % n];
            // Only this corner is dropped; the polygon's other corners still count if their own
            // neighbours are valid.
            if (!valid(vp) || !valid(vn) || !valid(vr))
                continue;
            const QVector3D P = vertices[vp];
            // Scaling both edges keeps tiny polygons above the zero-length
            // cut-off of normalized().
            const QVector3D a = (vertices[vn] - P) * 1000.0f;
            const QVector3D b = (vertices[vr] - P) * 1000.0f;
            // Next edge times previous edge: with P at the origin, next on +x and previous on +y,
            // the normal is +z, so counter-clockwise polygons face the viewer. Normalizing gives
            // each corner the same weight whatever the polygon's size. Edges in one line have a
            // zero product and add nothing.
            sums[vp] += QVector3D::crossProduct(a, b).normalized();
        }
    }
    for (QVector3D& n : sums) {
        // The limit applies to the squared length, so sums shorter than 0.001 get the default
        // direction. Two opposite faces, +z and -z, cancel to such a sum.
        if (double(n.lengthSquared()) < 1e-6)
            n = QVector3D(0.0f, 0.0f, 1.0f);
        else
            n.normalize();
    }
    return sums;
}

// Entries of polygonList and the source corner indices are used unchecked, so they must be valid.
// Example: triangles 5 2 9 and 2 5 7 give the new vertices 5, 2, 9, 7, the corners 0 1 2 1 0 3 and
// the vertexMap {5, 2, 9, 7}.
void extractSubMeshArrays(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                          const QVector<int>& polygonSizes, const QVector<int>& polygonStarts,
                          const QVector<QVector2D>& texCoords, const QVector<int>& polygonTexCoordIndices,
                          const QVector<QVector3D>& normals, const QVector<int>& polygroupIndices,
                          const QVector<QString>& polygroupNames, const QVector<int>& polygonList,
                          QVector<QVector3D>& newVertices, QVector<int>& newPolygonVertexIndices,
                          QVector<int>& newPolygonSizes, QVector<int>& newPolygonStarts,
                          QVector<QVector2D>& newTexCoords, QVector<int>& newPolygonTexCoordIndices,
                          QVector<QVector3D>& newNormals, QVector<int>& newPolygroupIndices,
                          QVector<QString>& newPolygroupNames, QVector<int>* vertexMap)
{
    extractVertexValues(vertices, polygonVertexIndices, polygonSizes, polygonStarts, polygonList, newVertices,
                        &newPolygonVertexIndices, vertexMap);
    // Walks the same corners as the call above, so the normals come out in the same order as the
    // vertices and stay paired with them.
    extractVertexValues(normals, polygonVertexIndices, polygonSizes, polygonStarts, polygonList, newNormals, nullptr,
                        nullptr);

    // Texture coordinates without texture indices address nothing; reading
    // the index array anyway would run past its end.
    if (!texCoords.isEmpty() && !polygonTexCoordIndices.isEmpty())
        extractVertexValues(texCoords, polygonTexCoordIndices, polygonSizes, polygonStarts, polygonList, newTexCoords,
                            &newPolygonTexCoordIndices, nullptr);

    // New number of each source polygroup, -1 until its first use. Polygons of groups 4, -1, 1, 4
    // become 0, -1, 1, 0, and the new names are those of 4 and 1.
    QVector<int> groupMap(polygroupNames.size(), -1);
    int running = 0;
    newPolygonStarts.reserve(polygonList.size() + 1);
    newPolygonSizes.reserve(polygonList.size());
    newPolygroupIndices.reserve(polygonList.size());
    for (int p : polygonList) {
        newPolygonStarts.append(running);
        newPolygonSizes.append(polygonSizes[p]);
        running += polygonSizes[p];
        int group = -1;
        // A group number without a name is turned into -1 by the test below instead of being
        // carried over.
        const int source = polygroupIndices.isEmpty() ? -1 : polygroupIndices[p];
        if (source >= 0 && source < polygroupNames.size()) {
            if (groupMap[source] < 0) {
                groupMap[source] = newPolygroupNames.size();
                newPolygroupNames.append(polygroupNames[source]);
            }
            group = groupMap[source];
        }
        newPolygroupIndices.append(group);
    }
    // The closing entry marks the end of the last polygon: sizes 4 and 3 give the starts 0, 4, 7.
    newPolygonStarts.append(newPolygonVertexIndices.size());
}

GeomStack::GeomStack(const QString& path, QString& message, QString* materialLibraryOut, int readerMode,
                     bool logSummary)
    : GeomStack()
{
    loadObj(path, &message, materialLibraryOut, readerMode, logSummary);
}

GeomStack::GeomStack(const QString& path, QString* message, QString* materialLibraryOut, int readerMode,
                     bool logSummary)
    : GeomStack()
{
    // loadObj() writes its message on failure only. Going through a local string means the
    // caller's text is emptied on success, whereas the overload taking a reference leaves it as it
    // was. An unknown readerMode also yields an empty text.
    QString own;
    loadObj(path, &own, materialLibraryOut, readerMode, logSummary);
    if (message)
        *message = own;
}

bool GeomStack::loadObj(const QString& path, QString* message, QString* materialLibraryOut, int readerMode,
                        bool logSummary)
{
    if (readerMode != 0 && readerMode != 1)
        return false;
    // Read into a mesh of its own: the readers append, and a failed or
    // invalid read must not leave half a mesh in this one.
    GeomStack read;
    // Removes the 0 set by the default constructor, so that the reader fills polygonStarts from
    // its first entry.
    read.polygonStarts.clear();
    QString text;
    // Both readers must keep the same signature, since one pointer type has to fit either.
    const auto reader = readerMode == 0 ? &readObjFile : &ObjFileImportParallel::importObjFile;
    // Starts come before sizes here, the reverse of the order in the GeomStack constructor. Both
    // are int arrays, so the compiler would not notice a swap.
    bool ok = reader(path, read.vertices, read.texCoords, read.polygonVertexIndices, read.polygonTexCoordIndices,
                     read.polygonStarts, read.polygonSizes, read.polygroupIndices, read.polygroupNames,
                     read.materialIndices, read.materialNames, read.materialLibrary, text, logSummary);
    // The check runs only after a successful read, so the reader's own reason in text is not
    // overwritten.
    ok = ok && read.validateIndices(text);
    if (!ok) {
        if (message)
            *message = text;
        return false;
    }
    // Done on the temporary mesh, so that the assignment below replaces everything in one step,
    // normals included.
    read.computeVertexNormals();
    *this = read;
    if (materialLibraryOut)
        *materialLibraryOut = materialLibrary;
    if (logSummary) {
        qDebug().noquote() << QStringLiteral("Geometry loaded:\n\tvertices:%1\n\ttexCoords:%2\n\tpolygons:%3\n"
                                             "\tpolygroups:%4\n\tmaterials:%5")
                                  .arg(vertexCount())
                                  .arg(texCoords.size())
                                  .arg(polygonCount())
                                  .arg(polygroupCount())
                                  .arg(materialCount());
    }
    return true;
}

bool GeomStack::saveObj(const QString& path, bool writeNormals, bool writeTexCoords) const
{
    QString error;
    // The two flags are passed in the opposite order to this method's own parameters, texture
    // coordinates first; both are bool, so a mix-up would still compile.
    const bool ok = writeObjFile(path, vertices, texCoords, normals, polygonVertexIndices, polygonTexCoordIndices,
                                 polygonStarts, polygonSizes, polygroupIndices, polygroupNames, materialIndices,
                                 materialNames, materialLibrary, writeTexCoords, writeNormals, error);
    // The reason goes to the debug log only; the caller learns no more than false.
    if (!ok)
        qDebug().noquote() << QStringLiteral("save Error! ") + error;
    return ok;
}

} // namespace GeometryStack2
