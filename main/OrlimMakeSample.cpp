// orlim-make-sample: writes a complete exchange set-up as the host leaves it
// before starting the application, built from analytic shapes so that it needs
// no mesh from anywhere else:
//
//   OUT/app/TempDirPath.txt   the exchange folder's absolute path
//   OUT/app/params.txt        host viewport settings (44 bytes)
//   OUT/app/subtools.txt      two 248-byte records: "Base" and "Scan", with the texture
//                             flags set when --textures is given
//   OUT/exchange/Base.GoZ     a cube subdivided N x N per side and pushed onto the
//                             unit sphere: quads, per-corner UVs (one atlas cell
//                             per cube side), one polygroup per side, host mask
//                             values and vertex colours
//   OUT/exchange/Scan.GoZ     a finer cube-sphere of M x M per side, split into
//                             triangles with per-corner UVs, pushed onto an ellipsoid (semi-axes
//                             1.15, 0.9, 1.0) with a smooth bump of height 0.25
//                             around +z: a closed surface of a different shape
//
//   OUT/exchange/Base_TXTR.tif, Scan_TXTR.tif   with --textures only: the base mesh's a
//                             plain grey with a dark grid, the scan's colour bands by
//                             UV cell with a light grid, both 256 x 256
//
//   orlim-make-sample --out OUT [--base-divisions N] [--scan-divisions M] [--textures]
//   orlim-make-sample --out OUT --base-obj BASE.obj --scan-obj SCAN.obj [--base-matrix M.json]
//
// The second form writes the same set-up from two OBJ meshes instead of the shapes:
// the base mesh's vertices mapped by M (a row-major 4x4 matrix: 16 numbers, or 4 rows
// of 4), so that it lies on the scan as an alignment placed it; polygons of more than
// four corners are split into triangle fans, texture coordinates are left out and no
// texture is written.
//
// Both surfaces are star-shaped around the origin: a scan vertex in unit
// direction d lies at radius 1 / sqrt(dx^2/1.15^2 + dy^2/0.9^2 + dz^2)
// + 0.25 exp((d.z - 1) / 0.08). Files are written by the project's own GoZ
// writer. Exit status 0 on success, 1 on bad arguments or a write failure.
#include "mesh/GoZMeshData.h"
#include "mesh/ObjReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMatrix4x4>
#include <QPainter>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// One side of the cube: its outward axis and two tangent axes with
// tangentU x tangentV = outward, so quads listed (i, j), (i+1, j),
// (i+1, j+1), (i, j+1) turn counter-clockwise seen from outside.
struct CubeSide
{
    int axis;
    float sign;
    int tangentU;
    int tangentV;
};

const CubeSide kCubeSides[6] = {{0, 1.0f, 1, 2},  {0, -1.0f, 2, 1}, {1, 1.0f, 2, 0},
                                {1, -1.0f, 0, 2}, {2, 1.0f, 0, 1},  {2, -1.0f, 1, 0}};

// A closed quad mesh on the unit cube's surface, every lattice point once.
struct CubeGrid
{
    QVector<QVector3D> directions; // unit vectors from the centre
    QVector<int> quads;            // four vertex indices per quad
    QVector<float> uvs;            // eight floats per quad
    QVector<int> sides;            // cube side of each quad
};

CubeGrid makeCubeGrid(int divisions)
{
    CubeGrid grid;
    QHash<qint64, int> vertexOfLatticePoint;
    const qint64 stride = divisions + 1;
    auto vertexAt = [&](const CubeSide& side, int i, int j) {
        int lattice[3];
        lattice[side.axis] = side.sign > 0 ? divisions : 0;
        lattice[side.tangentU] = i;
        lattice[side.tangentV] = j;
        const qint64 key = (lattice[0] * stride + lattice[1]) * stride + lattice[2];
        const auto found = vertexOfLatticePoint.constFind(key);
        if (found != vertexOfLatticePoint.constEnd())
            return found.value();
        QVector3D p;
        for (int k = 0; k < 3; ++k)
            p[k] = 2.0f * float(lattice[k]) / float(divisions) - 1.0f;
        grid.directions.append(p.normalized());
        vertexOfLatticePoint.insert(key, grid.directions.size() - 1);
        return grid.directions.size() - 1;
    };
    for (int s = 0; s < 6; ++s) {
        const CubeSide& side = kCubeSides[s];
        // Atlas of 3 x 2 cells, one per side.
        const float cellU = float(s % 3) / 3.0f;
        const float cellV = float(s / 3) / 2.0f;
        for (int j = 0; j < divisions; ++j) {
            for (int i = 0; i < divisions; ++i) {
                const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                for (const auto& c : corners) {
                    grid.quads.append(vertexAt(side, c[0], c[1]));
                    grid.uvs.append(cellU + float(c[0]) / float(divisions) / 3.0f);
                    grid.uvs.append(cellV + float(c[1]) / float(divisions) / 2.0f);
                }
                grid.sides.append(s);
            }
        }
    }
    return grid;
}

float scanRadius(const QVector3D& d)
{
    const float ellipsoid =
        1.0f / std::sqrt(d.x() * d.x() / (1.15f * 1.15f) + d.y() * d.y() / (0.9f * 0.9f) + d.z() * d.z());
    return ellipsoid + 0.25f * std::exp((d.z() - 1.0f) / 0.08f);
}

// The vertex part of a record: a name, the grid's directions pushed out to the
// surface's radius, and host mask values that mask nothing (60000 and above).
GoZMeshData recordOnSurface(const CubeGrid& grid, const char* name,
                            const std::function<float(const QVector3D&)>& radius)
{
    GoZMeshData record;
    record.text1 = name;
    record.vertexCount = grid.directions.size();
    record.vertices.reserve(3 * size_t(grid.directions.size()));
    for (const QVector3D& d : grid.directions) {
        const QVector3D p = radius(d) * d;
        record.vertices.insert(record.vertices.end(), {p.x(), p.y(), p.z()});
    }
    record.values30002.assign(size_t(record.vertexCount), 65535);
    record.faceTag = 20001;
    return record;
}

GoZMeshData baseRecord(int divisions)
{
    const CubeGrid grid = makeCubeGrid(divisions);
    GoZMeshData record = recordOnSurface(grid, "GoZMesh_Base", [](const QVector3D&) { return 1.0f; });
    record.faceCount = grid.sides.size();
    record.faces.assign(grid.quads.begin(), grid.quads.end());
    record.uvTag = 25001;
    record.uvs.assign(grid.uvs.begin(), grid.uvs.end());
    // A colour per vertex and polygroups 1..6, so every chunk the host hands over is there.
    for (const QVector3D& d : grid.directions) {
        const auto channel = [](float c) { return uint32_t(std::lround(127.5f + 127.5f * c)); };
        record.data35001.push_back(0xff000000u | channel(d.x()) << 16 | channel(d.y()) << 8 | channel(d.z()));
    }
    for (int s : grid.sides)
        record.polygroups.push_back(int16_t(s + 1));
    record.text55001 = "Base";
    record.has55001 = true;
    return record;
}

GoZMeshData scanRecord(int divisions)
{
    const CubeGrid grid = makeCubeGrid(divisions);
    GoZMeshData record = recordOnSurface(grid, "GoZMesh_Scan", scanRadius);
    // Triangles, the way scans usually arrive: four slots with the last one empty.
    // Each triangle keeps its corners' texture coordinates (the empty slot gets zeros).
    for (int q = 0; q < grid.quads.size(); q += 4) {
        const int* c = grid.quads.constData() + q;
        const float* uv = grid.uvs.constData() + 2 * q;
        record.faces.insert(record.faces.end(), {c[0], c[1], c[2], -1, c[0], c[2], c[3], -1});
        record.uvs.insert(record.uvs.end(), {uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], 0.0f, 0.0f});
        record.uvs.insert(record.uvs.end(), {uv[0], uv[1], uv[4], uv[5], uv[6], uv[7], 0.0f, 0.0f});
    }
    record.uvTag = 25001;
    record.faceCount = int32_t(record.faces.size() / 4);
    record.polygroups.assign(size_t(record.faceCount), 1);
    return record;
}

// A record of an OBJ mesh's vertices (mapped by matrix) and polygons, each in the four
// slots of a GoZ face (-1 in the last one of a triangle); larger polygons become fans.
// Empty text in error on success.
GoZMeshData objRecord(const QString& path, const char* name, const QMatrix4x4& matrix, QString& error)
{
    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<int> indices, texIndices, starts, sizes, groups, materials;
    QVector<QString> groupNames, materialNames;
    QString library;
    GoZMeshData record;
    if (!readObjFile(path, vertices, texCoords, indices, texIndices, starts, sizes, groups, groupNames, materials,
                     materialNames, library, error, false)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return record;
    }
    if (vertices.isEmpty() || sizes.isEmpty()) {
        error = QStringLiteral("%1: no polygons").arg(path);
        return record;
    }
    record.text1 = name;
    record.vertexCount = vertices.size();
    for (const QVector3D& v : vertices) {
        const QVector3D p = matrix.map(v);
        record.vertices.insert(record.vertices.end(), {p.x(), p.y(), p.z()});
    }
    for (int f = 0; f < sizes.size(); ++f) {
        const int* c = indices.constData() + starts[f];
        if (sizes[f] < 3) {
            error = QStringLiteral("%1: polygon %2 has fewer than three corners").arg(path).arg(f + 1);
            return record;
        }
        if (sizes[f] == 4) {
            record.faces.insert(record.faces.end(), {c[0], c[1], c[2], c[3]});
            continue;
        }
        for (int k = 1; k + 1 < sizes[f]; ++k)
            record.faces.insert(record.faces.end(), {c[0], c[k], c[k + 1], -1});
    }
    record.faceCount = int32_t(record.faces.size() / 4);
    record.faceTag = 20001;
    record.values30002.assign(size_t(record.vertexCount), 65535);
    record.polygroups.assign(size_t(record.faceCount), 1);
    return record;
}

// Sixteen numbers in a row, or four rows of four, row by row; the identity for no path.
bool readMatrix(const QString& path, QMatrix4x4& matrix, QString& error)
{
    matrix.setToIdentity();
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1").arg(path);
        return false;
    }
    const QJsonArray outer = QJsonDocument::fromJson(file.readAll()).array();
    QJsonArray numbers = outer;
    if (outer.size() == 4) {
        numbers = QJsonArray();
        for (const QJsonValue& row : outer)
            for (const QJsonValue& number : row.toArray())
                numbers.append(row.toArray().size() == 4 ? number : QJsonValue());
    }
    const bool valid = numbers.size() == 16 && std::all_of(numbers.begin(), numbers.end(), [](const QJsonValue& x) {
                           return x.isDouble() && std::isfinite(x.toDouble());
                       });
    if (!valid) {
        error = QStringLiteral("%1: expected a row-major 4x4 matrix (16 numbers, or 4 rows of 4 numbers)").arg(path);
        return false;
    }
    for (int i = 0; i < 16; ++i)
        matrix(i / 4, i % 4) = float(numbers[i].toDouble());
    return true;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray viewportParamsBytes()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (int colour = 0; colour < 3; ++colour)
        out << quint8(44) << quint8(44) << quint8(44) << quint8(0);        // blue, green, red, unused
    out << 0.5f << 0.75f << 0.25f;                                         // background range, centre, rate
    out << qint32(0) << qint32(50) << qint32(0) << qint32(0) << qint32(0); // ortho, 2 x 25 degrees, ...
    return bytes;
}

QByteArray subtoolRecordBytes(const QByteArray& name, bool textured)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint32(0) << qint32(textured ? 1 : 0); // unused, texture flag
    QByteArray field = name.left(239);
    field.append(QByteArray(240 - field.size(), '\0'));
    return bytes + field;
}

// A texture of 256 x 256 texels: a fill per UV cell of 64 x 64 and a grid over it.
QImage textureImage(bool coloured)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QColor fill = coloured ? QColor::fromHsv((row * 4 + column) * 22, 170, 230) : QColor(150, 150, 150);
            painter.fillRect(QRect(64 * column, 64 * row, 64, 64), fill);
        }
    }
    painter.setPen(coloured ? QColor(250, 250, 250) : QColor(60, 60, 60));
    for (int k = 0; k <= 256; k += 16) {
        painter.drawLine(k, 0, k, 255);
        painter.drawLine(0, k, 255, k);
    }
    return image;
}

int run(QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes a sample host exchange set-up made of analytic shapes.");
    parser.addHelpOption();
    parser.addOption(QCommandLineOption("out", "Folder to write the sample into.", "folder"));
    parser.addOption(QCommandLineOption("base-divisions", "Quads per cube edge of the base mesh.", "n", "8"));
    parser.addOption(QCommandLineOption("scan-divisions", "Quads per cube edge of the scan.", "m", "24"));
    parser.addOption(QCommandLineOption("textures", "Write a texture for both subtools and set their flags."));
    parser.addOption(QCommandLineOption("base-obj", "Base mesh from this OBJ file instead of the shape.", "file"));
    parser.addOption(QCommandLineOption("scan-obj", "Scan from this OBJ file instead of the shape.", "file"));
    parser.addOption(
        QCommandLineOption("base-matrix", "Row-major 4x4 matrix (JSON) applied to the OBJ base mesh.", "file"));
    parser.process(app);
    const bool textured = parser.isSet("textures");
    const bool fromObj = parser.isSet("base-obj") || parser.isSet("scan-obj");
    if (fromObj && (parser.value("base-obj").isEmpty() || parser.value("scan-obj").isEmpty() || textured)) {
        fprintf(stderr, "--base-obj and --scan-obj go together, without --textures\n");
        return 1;
    }

    bool baseOk = false, scanOk = false;
    const int baseDivisions = parser.value("base-divisions").toInt(&baseOk);
    const int scanDivisions = parser.value("scan-divisions").toInt(&scanOk);
    if (parser.value("out").isEmpty()) {
        fprintf(stderr, "--out is required\n");
        return 1;
    }
    // Above 128 the vertex count would pass what a sample needs by far.
    if (!baseOk || !scanOk || baseDivisions < 1 || scanDivisions < 1 || baseDivisions > 128 || scanDivisions > 128) {
        fprintf(stderr, "Divisions must be whole numbers from 1 to 128\n");
        return 1;
    }

    GoZMeshData base;
    GoZMeshData scan;
    if (fromObj) {
        QMatrix4x4 matrix;
        QString error;
        if (readMatrix(parser.value("base-matrix"), matrix, error))
            base = objRecord(parser.value("base-obj"), "GoZMesh_Base", matrix, error);
        if (error.isEmpty())
            scan = objRecord(parser.value("scan-obj"), "GoZMesh_Scan", QMatrix4x4(), error);
        if (!error.isEmpty()) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    } else {
        base = baseRecord(baseDivisions);
        scan = scanRecord(scanDivisions);
    }

    const QDir root(QDir(parser.value("out")).absolutePath());
    const QString appFolder = root.filePath("app");
    const QString exchangeFolder = root.filePath("exchange") + '/';
    if (!root.mkpath("app") || !root.mkpath("exchange")) {
        fprintf(stderr, "Cannot create folders in %s\n", qPrintable(root.path()));
        return 1;
    }
    const bool written = writeBytes(appFolder + "/TempDirPath.txt", exchangeFolder.toUtf8() + '\n')
                         && writeBytes(appFolder + "/params.txt", viewportParamsBytes())
                         && writeBytes(appFolder + "/subtools.txt",
                                       subtoolRecordBytes("Base", textured) + subtoolRecordBytes("Scan", textured))
                         && base.save(QString(exchangeFolder + "Base.GoZ").toUtf8().constData())
                         && scan.save(QString(exchangeFolder + "Scan.GoZ").toUtf8().constData())
                         && (!textured
                             || (textureImage(false).save(exchangeFolder + "Base_TXTR.tif", "TIFF")
                                 && textureImage(true).save(exchangeFolder + "Scan_TXTR.tif", "TIFF")));
    if (!written) {
        fprintf(stderr, "Cannot write the sample into %s\n", qPrintable(root.path()));
        return 1;
    }
    printf("Sample written: application folder %s, exchange folder %s\n", qPrintable(appFolder),
           qPrintable(exchangeFolder));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return run(app);
}
