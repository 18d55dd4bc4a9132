#include "mesh/ObjReader.h"

#include "mesh/ObjTextUtils.h"
#include "mesh/ProgressNotifierProxy.h"

#include <QDebug>
#include <QFile>
#include <QHash>

#include <cstring>
#include <string>
#include <vector>

namespace {

const QString kProgressText = QStringLiteral("Loading obj file");

// The current polygroup or material and the names met so far.
struct NamedSelection
{
    int current = -1;
    QString currentName;
    QHash<QString, int> indexOf;

    void select(const QString& name, QVector<QString>& names)
    {
        if (name == currentName)
            return;
        currentName = name;
        const auto found = indexOf.constFind(name);
        if (found != indexOf.constEnd()) {
            current = found.value();
            return;
        }
        names.append(name);
        current = names.size() - 1;
        indexOf.insert(name, current);
    }
};

// End-relative indices count back from the end of the complete list.
void resolveRelative(QVector<int>& indices, int from, int listSize)
{
    for (int i = from; i < indices.size(); ++i) {
        if (indices[i] < 0)
            indices[i] += listSize + 1;
    }
}

} // namespace

bool readObjFile(const QString& path, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                 QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices, QVector<int>& polygonStarts,
                 QVector<int>& polygonSizes, QVector<int>& polygroupIndices, QVector<QString>& polygroupNames,
                 QVector<int>& materialIndices, QVector<QString>& materialNames, QString& materialLibrary,
                 QString& errorMessage, bool progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errorMessage = QStringLiteral("Can not load file: ") + path;
        return false;
    }
    QTextStream stream(&file);
    const bool ok = readObjStream(stream, vertices, texCoords, polygonVertexIndices, polygonTexCoordIndices,
                                  polygonStarts, polygonSizes, polygroupIndices, polygroupNames, materialIndices,
                                  materialNames, materialLibrary, errorMessage, progress);
    file.close();
    return ok;
}

bool readObjStream(QTextStream& stream, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                   QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices,
                   QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygroupIndices,
                   QVector<QString>& polygroupNames, QVector<int>& materialIndices, QVector<QString>& materialNames,
                   QString& materialLibrary, QString& errorMessage, bool progress)
{
    using ObjFileImportParallel::parseObjFloat;
    std::vector<char*> tokens;
    std::string utf8;
    NamedSelection polygroup;
    NamedSelection material;
    const int firstCorner = polygonVertexIndices.size();
    const int firstTexCorner = polygonTexCoordIndices.size();

    ProgressNotifierProxy proxy(progress);
    proxy.changeRange(kProgressText, 0, 100);

    stream.seek(0);
    qint64 lineCount = 0;
    while (!stream.atEnd()) {
        stream.readLine();
        ++lineCount;
    }
    stream.seek(0);

    const auto fail = [&](const QString& message, int line) {
        errorMessage = message + QString::number(line);
        proxy.finish();
        return false;
    };

    int lineNumber = -1;
    int lastProgress = -1;
    int facesTextured = -1; // unknown until the first face
    QString line;
    while (stream.readLineInto(&line)) {
        ++lineNumber;
        const int value = int(100 * qint64(lineNumber) / lineCount);
        if (value != lastProgress) {
            lastProgress = value;
            proxy.changeValue(kProgressText, value);
        }

        // Names may hold any character; numbers and keywords are ASCII either way.
        utf8 = line.toStdString();
        splitObjLine(utf8, tokens);
        const int count = int(tokens.size());
        if (count == 0)
            continue;
        const char* keyword = tokens[0];

        if (std::strcmp(keyword, "v") == 0) {
            if (count < 4)
                return fail(QStringLiteral("Wrong vertex coordinate in line "), lineNumber);
            vertices.append(QVector3D(parseObjFloat(tokens[1]), parseObjFloat(tokens[2]), parseObjFloat(tokens[3])));
        } else if (std::strcmp(keyword, "vt") == 0) {
            if (count < 3)
                return fail(QStringLiteral("Wrong texture coordinate in line "), lineNumber);
            texCoords.append(QVector2D(parseObjFloat(tokens[1]), parseObjFloat(tokens[2])));
        } else if (std::strcmp(keyword, "f") == 0) {
            if (count < 4)
                return fail(QStringLiteral("Wrong face in line "), lineNumber);
            polygonSizes.append(count - 1);
            polygonStarts.append(polygonVertexIndices.size());
            int texturedCorners = 0;
            for (int t = 1; t < count; ++t) {
                int vertex, texCoord, normal;
                parseObjFaceVertex(tokens[t], vertex, texCoord, normal);
                if (vertex == -1)
                    return fail(QStringLiteral("Wrong vertex index in line "), lineNumber);
                polygonVertexIndices.append(vertex);
                if (texCoord != -1) {
                    polygonTexCoordIndices.append(texCoord);
                    ++texturedCorners;
                }
            }
            // Both corner arrays share the polygon starts: texture indices
            // for every corner of every face, or for none.
            const bool textured = texturedCorners > 0;
            if ((textured && texturedCorners != count - 1) || (facesTextured != -1 && int(textured) != facesTextured))
                return fail(QStringLiteral("Texture coordinates are given for some face corners only, in line "),
                            lineNumber);
            facesTextured = int(textured);
            polygroupIndices.append(polygroup.current);
            materialIndices.append(material.current);
        } else if (std::strcmp(keyword, "g") == 0) {
            if (count >= 2)
                polygroup.select(QString::fromUtf8(tokens[1]), polygroupNames);
        } else if (std::strcmp(keyword, "usemtl") == 0) {
            if (count < 2)
                return fail(QStringLiteral("Wrong material specification in line: "), lineNumber);
            material.select(QString::fromUtf8(tokens[1]), materialNames);
        } else if (std::strcmp(keyword, "mtllib") == 0) {
            if (count < 2)
                return fail(QStringLiteral("Wrong material library specification in line: "), lineNumber);
            for (int t = 1; t < count; ++t) {
                if (t > 1)
                    materialLibrary += QLatin1Char(' ');
                materialLibrary += QString::fromUtf8(tokens[t]);
            }
        }
    }

    polygonStarts.append(polygonVertexIndices.size());
    resolveRelative(polygonVertexIndices, firstCorner, vertices.size());
    resolveRelative(polygonTexCoordIndices, firstTexCorner, texCoords.size());
    proxy.finish();
    return true;
}
