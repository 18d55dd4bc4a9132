/*
 * Turns the flat mesh arrays into OBJ text in one forward pass: material library, vertices,
 * texture coordinates, normals, then faces. writeObjFile opens the file, lets writeObjStream
 * produce the text and then checks that it reached the disk. Number lines go through writeNumbers,
 * while writeNameChange emits group and material lines between faces. A ProgressCounter opens the
 * progress range before the first line and thins out the reports, and writeObjStream closes the
 * range after the last face.
 */
#include "mesh/ObjWriter.h"

#include "mesh/ObjTextUtils.h"
#include "services/progress/ProgressNotify.h"

#include <QFile>

namespace {

constexpr int kDecimals = 6;
constexpr int kNumberBytes = 64;

// Counts written items and reports every step-th of them.
class ProgressCounter
{
public:
    // The step keeps large meshes from flooding the notifier: 1000 items give a step of 10 and so
    // 100 reports. Below 100 items the division would give 0 and break the modulo in advance(),
    // hence the fixed 1.
    explicit ProgressCounter(int total) : m_step(total < 100 ? 1 : total / 100)
    {
        notifyProgressRange(QStringLiteral("Saving to obj file"), 0, total);
    }
    void advance(const QString& section)
    {
        ++m_count;
        // With a step of 10 the reported values are 10, 20, 30; a remainder after the last full
        // step is not reported.
        if (m_count % m_step == 0)
            notifyProgressValue(section, m_count);
    }

private:
    int m_step;
    int m_count = 0;
};

// The keyword comes first and each number brings its own leading space, so the line has no
// trailing blank. The numbers go through formatObjNumber instead of the stream's own float output,
// which would follow the stream's settings.
void writeNumbers(QTextStream& stream, const char* keyword, std::initializer_list<float> values)
{
    char buffer[kNumberBytes];
    stream << keyword;
    for (float v : values) {
        formatObjNumber(v, kDecimals, kNumberBytes, buffer);
        stream << ' ' << buffer;
    }
    stream << '\n';
}

// A "g" or "usemtl" line where the polygon's name differs from the last one
// written; an index without a name writes nothing.
void writeNameChange(QTextStream& stream, const char* keyword, int index, int& lastIndex, const QVector<QString>& names)
{
    // lastIndex changes only when a line is written, so the indices 0, -1, 0 give a single line
    // for 0. The comparison is by index, so two indices with equal names still write two lines.
    if (index == -1 || index == lastIndex || index < 0 || index >= names.size())
        return;
    lastIndex = index;
    stream << keyword << ' ' << names[index] << '\n';
}

} // namespace

bool writeObjFile(const QString& path, const QVector<QVector3D>& vertices, const QVector<QVector2D>& texCoords,
                  const QVector<QVector3D>& normals, const QVector<int>& polygonVertexIndices,
                  const QVector<int>& polygonTexCoordIndices, const QVector<int>& polygonStarts,
                  const QVector<int>& polygonSizes, const QVector<int>& polygroupIndices,
                  const QVector<QString>& polygroupNames, const QVector<int>& materialIndices,
                  const QVector<QString>& materialNames, const QString& materialLibrary, bool writeTexCoords,
                  bool writeNormals, QString& errorMessage)
{
    QFile file(path);
    // Opening for writing empties an existing file, so its old content is gone even if a later
    // step fails. Text mode turns each newline into the platform's line ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        errorMessage = QStringLiteral("Cannot open file %1").arg(path);
        return false;
    }
    QTextStream stream(&file);
    const bool written =
        writeObjStream(stream, vertices, texCoords, normals, polygonVertexIndices, polygonTexCoordIndices,
                       polygonStarts, polygonSizes, polygroupIndices, polygroupNames, materialIndices, materialNames,
                       materialLibrary, writeTexCoords, writeNormals);
    // The order matters: the stream hands its text to the file first, and only then can flushing
    // the file show whether the device took it.
    stream.flush();
    // A full disk shows only here: the text went out in buffered pieces.
    const bool flushed = stream.status() == QTextStream::Ok && file.flush();
    file.close();
    // The file error is read after close() so that a failure during closing counts too. A partly
    // written file is left in place.
    if (!written || !flushed || file.error() != QFileDevice::NoError) {
        errorMessage = QStringLiteral("Cannot write file %1").arg(path);
        return false;
    }
    return true;
}

bool writeObjStream(QTextStream& stream, const QVector<QVector3D>& vertices, const QVector<QVector2D>& texCoords,
                    const QVector<QVector3D>& normals, const QVector<int>& polygonVertexIndices,
                    const QVector<int>& polygonTexCoordIndices, const QVector<int>& polygonStarts,
                    const QVector<int>& polygonSizes, const QVector<int>& polygroupIndices,
                    const QVector<QString>& polygroupNames, const QVector<int>& materialIndices,
                    const QVector<QString>& materialNames, const QString& materialLibrary, bool writeTexCoords,
                    bool writeNormals)
{
    // Texture indices that are not one per corner (faces of a file where only
    // some corners had coordinates) cannot be paired with the corners.
    const bool withTexCoords = writeTexCoords && !polygonTexCoordIndices.isEmpty()
                               && polygonTexCoordIndices.size() == polygonVertexIndices.size();
    // Without any polygon corners the normals are left out altogether, since no face could refer
    // to them.
    const bool withNormals = writeNormals && !polygonVertexIndices.isEmpty();
    const int total = vertices.size() + polygonSizes.size() + (withTexCoords ? texCoords.size() : 0)
                      + (withNormals ? normals.size() : 0);
    ProgressCounter progress(total);

    if (!materialLibrary.isEmpty())
        stream << "mtllib " << materialLibrary << "\n\n";

    const QString vertexSection = QStringLiteral("Saving vertices");
    for (const QVector3D& v : vertices) {
        writeNumbers(stream, "v", {v.x(), v.y(), v.z()});
        progress.advance(vertexSection);
    }
    stream << "# " << vertices.size() << " vertices\n\n";

    const QString texSection = QStringLiteral("Saving texture coordinates");
    for (const QVector2D& t : texCoords) {
        writeNumbers(stream, "vt", {t.x(), t.y()});
        progress.advance(texSection);
    }
    if (!texCoords.isEmpty())
        stream << "# " << texCoords.size() << " texture coords\n\n";

    if (withNormals) {
        const QString normalSection = QStringLiteral("Saving normals");
        for (const QVector3D& n : normals) {
            writeNumbers(stream, "vn", {n.x(), n.y(), n.z()});
            progress.advance(normalSection);
        }
        stream << "# " << normals.size() << " vertex normals\n\n";
    }

    const QString polygonSection = QStringLiteral("Saving polygons");
    // -1 stands for nothing written yet, so the first polygon with a named index gets its line,
    // even for index 0.
    int lastPolygroup = -1;
    int lastMaterial = -1;
    for (int p = 0; p < polygonSizes.size(); ++p) {
        if (p < polygroupIndices.size())
            writeNameChange(stream, "g", polygroupIndices[p], lastPolygroup, polygroupNames);
        if (p < materialIndices.size())
            writeNameChange(stream, "usemtl", materialIndices[p], lastMaterial, materialNames);
        stream << "f ";
        // polygonStarts needs an entry for each polygon counted in polygonSizes. A start of 4 and
        // a size of 3 cover corners 4, 5 and 6.
        const int start = polygonStarts[p];
        for (int c = start; c < start + polygonSizes[p]; ++c) {
            // OBJ counts from 1, the arrays from 0.
            const int vertex = polygonVertexIndices[c] + 1;
            stream << ' ' << vertex;
            if (withTexCoords)
                stream << '/' << polygonTexCoordIndices[c] + 1;
            // The normal reuses the vertex number because normals run parallel to the vertices.
            // Vertex 5 with texture coordinate 7 becomes 5/7/5; without texture coordinates the
            // empty middle field must stay, giving 5//5.
            if (withNormals)
                stream << (withTexCoords ? "/" : "//") << vertex;
        }
        stream << '\n';
        progress.advance(polygonSection);
    }
    stream << "# " << polygonSizes.size() << " polygons\n";
    notifyProgressFinished();
    // Stream errors do not affect this result; they stay in the stream's status, which
    // writeObjFile checks after flushing.
    return true;
}
