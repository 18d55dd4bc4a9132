// orlim-make-wrap-pair: writes the wrapping benchmark's pair of OBJ meshes,
// made from analytic shapes so that the pair needs nothing from outside:
//
//   BASE.obj  a unit icosphere subdivided 5 times (10,242 vertices), or
//             --subdivisions times: 4 gives 2,562, 6 40,962, 7 163,842
//   SCAN.obj  a latitude-longitude sphere of 998 rings x 500 segments plus
//             the two poles (499,002 vertices) pushed onto an ellipsoid
//             (semi-axes 1.15, 0.9, 1.0) with smooth bumps and a little
//             deterministic noise: a closed, noisy surface of another shape
//
//   orlim-make-wrap-pair --base BASE.obj --scan SCAN.obj [--rings R --segments S]
//                        [--subdivisions N]
//
// Feed both to orlim-wrap-bench with default parameters. Exit status 0 on
// success, 1 on bad arguments or a write failure.
#include "mesh/ObjWriter.h"
#include "tests/support/WrapTestMeshes.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

bool writeTriangles(const QString& path, const QVector<QVector3D>& vertices, const QVector<int>& triangles)
{
    const int count = triangles.size() / 3;
    QVector<int> starts(count), sizes(count, 3), groups(count, 0), materials(count, -1);
    for (int t = 0; t < count; ++t)
        starts[t] = 3 * t;
    QString error;
    if (!writeObjFile(path, vertices, QVector<QVector2D>(), QVector<QVector3D>(), triangles, QVector<int>(), starts,
                      sizes, groups, {QStringLiteral("default")}, materials, QVector<QString>(), QString(), false,
                      false, error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

// Radius of the bumpy ellipsoid in unit direction d.
double scanRadius(double x, double y, double z)
{
    const double ellipsoid = 1.0 / std::sqrt(x * x / (1.15 * 1.15) + y * y / (0.9 * 0.9) + z * z);
    const double bumps =
        0.04 * std::sin(6.0 * x) * std::sin(5.0 * y) * std::cos(4.0 * z) + 0.2 * std::exp((z - 1.0) / 0.08);
    return ellipsoid + bumps;
}

WrapTest::Mesh bumpyEllipsoid(int rings, int segments)
{
    const double pi = 3.14159265358979323846;
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> noise(-0.002, 0.002);
    WrapTest::Mesh m;
    auto add = [&](double x, double y, double z) {
        const double r = scanRadius(x, y, z) + noise(random);
        m.vertices.append(QVector3D(float(r * x), float(r * y), float(r * z)));
    };
    add(0.0, 0.0, 1.0);
    for (int i = 1; i <= rings; ++i) {
        const double theta = pi * double(i) / double(rings + 1);
        for (int j = 0; j < segments; ++j) {
            const double phi = 2.0 * pi * double(j) / double(segments);
            add(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        }
    }
    add(0.0, 0.0, -1.0);
    const int south = m.vertices.size() - 1;
    auto at = [&](int ring, int j) { return 1 + (ring - 1) * segments + (j % segments); };
    for (int j = 0; j < segments; ++j)
        m.triangles << 0 << at(1, j) << at(1, j + 1);
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = at(i, j), b = at(i, j + 1), c = at(i + 1, j), d = at(i + 1, j + 1);
            m.triangles << a << c << d << a << d << b;
        }
    for (int j = 0; j < segments; ++j)
        m.triangles << south << at(rings, j + 1) << at(rings, j);
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes the wrapping benchmark's base and scan meshes.");
    parser.addHelpOption();
    parser.addOption(QCommandLineOption("base", "Base mesh OBJ to write.", "path"));
    parser.addOption(QCommandLineOption("scan", "Scan mesh OBJ to write.", "path"));
    parser.addOption(QCommandLineOption("rings", "Latitude rings of the scan.", "n", "998"));
    parser.addOption(QCommandLineOption("segments", "Longitude segments of the scan.", "n", "500"));
    parser.addOption(QCommandLineOption("subdivisions", "Subdivisions of the base icosphere.", "n", "5"));
    parser.process(app);
    bool ringsOk = false, segmentsOk = false, subdivisionsOk = false;
    const int rings = parser.value("rings").toInt(&ringsOk);
    const int segments = parser.value("segments").toInt(&segmentsOk);
    const int subdivisions = parser.value("subdivisions").toInt(&subdivisionsOk);
    if (parser.value("base").isEmpty() || parser.value("scan").isEmpty() || !ringsOk || !segmentsOk || rings < 2
        || segments < 3 || !subdivisionsOk || subdivisions < 0 || subdivisions > 8) {
        fprintf(stderr, "--base and --scan are required; --rings >= 2, --segments >= 3, --subdivisions 0 to 8\n");
        return 1;
    }
    const WrapTest::Mesh base = WrapTest::icosphere(subdivisions);
    const WrapTest::Mesh scan = bumpyEllipsoid(rings, segments);
    if (!writeTriangles(parser.value("base"), base.vertices, base.triangles)
        || !writeTriangles(parser.value("scan"), scan.vertices, scan.triangles))
        return 1;
    printf("base %d vertices, scan %d vertices\n", base.vertices.size(), scan.vertices.size());
    return 0;
}
