// orlim-wrap-bench: runs one wrapping without a user interface, exactly as
// the wrapping page runs it (a core application, the worker on its own thread
// wired through a blocking queued connection), writes the wrapped base mesh
// and a JSON report of where the time went. A development tool.
//
//   orlim-wrap-bench --base BASE --scan SCAN [--base-points P.json
//       --scan-points Q.json] [--alignment M.json] [--params W.json]
//       [--exclude E.json] --out OUT.obj --report R.json [--verbose]
//   orlim-wrap-bench --measure MESH --scan SCAN [--alignment M.json] --report R.json
//
// The second form wraps nothing: it writes how far MESH's vertices, placed by
// the alignment when one is given (as the wrapping placed the base), lie from
// the scan's surface (mean, 95th percentile and largest distance to the
// nearest point of a scan triangle, and the scan's bounding-box diagonal).
//
// Exit status 0 on success, 1 on bad arguments or input, 2 when the wrapping
// failed; the message goes to standard error.
#include "exchange/ZuveChecks.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/ModelFileReaderZBrush.h"
#include "mesh/ObjReader.h"
#include "mesh/ObjWriter.h"
#include "mesh/VPointOnTriangle.h"
#include "optimization/SparseLMBackend.h"
#include "services/progress/ProgressNotifier.h"
#include "services/threads/WorkPriority.h"
#include "spatial/ClosestPointsOnMesh.h"
#include "wrapping/WrappingParametersJson.h"
#include "wrapping/WrappingRequest.h"
#include "wrapping/WrappingWorker.h"
#include "wrapping/WrappingWorkerThread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Set from --verbose in run() before anything is loaded. Until then it is false, so early debug
// messages are dropped.
bool verboseLog = false;

// Takes the place of Qt's own log output for the whole process. Debug messages pass only with
// --verbose; information, warnings and errors pass at all times.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg && !verboseLog)
        return;
    fprintf(stderr, "%s\n", qPrintable(text));
}

// Thrown for anything the user gave that cannot be used.
struct InputError
{
    // Printed as it stands by main(), which then returns 1, so the text has to name the file or
    // option at fault.
    QString message;
};

// Picks the reader by the file's suffix, in lower case so that "Scan.OBJ" and "scan.obj" are
// treated alike. It throws InputError where it cannot give a mesh, so callers use the result
// without a null check. The caller owns the mesh.
std::unique_ptr<GeometryStack2::GeomStackTriangulated> loadMesh(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "goz") {
        VelmPlugin::ModelFileReaderZBrush reader(path);
        if (!reader.geometry())
            throw InputError{QStringLiteral("Cannot read the GoZ file %1").arg(path)};
        // The reader ends with this block, so the caller gets a mesh object of its own, built from
        // the reader's geometry.
        return std::make_unique<GeometryStack2::GeomStackTriangulated>(*reader.geometry());
    }
    // Any other suffix, or none at all, is refused before the file is opened.
    if (suffix != "obj")
        throw InputError{QStringLiteral("%1: only OBJ and GoZ files are read").arg(path)};
    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<int> indices, texIndices, starts, sizes, groups, materials;
    QVector<QString> groupNames, materialNames;
    QString library, error;
    if (!readObjFile(path, vertices, texCoords, indices, texIndices, starts, sizes, groups, groupNames, materials,
                     materialNames, library, error, false))
        throw InputError{QStringLiteral("%1: %2").arg(path, error)};
    // The constructor takes sizes before starts, while readObjFile and writeObjFile take starts
    // before sizes. All are QVector<int>, so the compiler would not notice a swap.
    auto mesh = std::make_unique<GeometryStack2::GeomStackTriangulated>(vertices, indices, sizes, starts, texCoords,
                                                                        texIndices, QVector<QVector3D>(), groups,
                                                                        groupNames, materials, materialNames, library);
    // Parsing alone does not accept an OBJ mesh: its indices are checked here, before other code
    // uses them to reach into the arrays.
    if (!mesh->validateIndices(error))
        throw InputError{QStringLiteral("%1: %2").arg(path, error)};
    return mesh;
}

QJsonDocument readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InputError{QStringLiteral("Cannot open %1").arg(path)};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // fromJson returns a null document when parsing fails, and only then does the parse error hold
    // a useful text. An empty array or object is not null and is passed on to the caller.
    if (document.isNull())
        throw InputError{QStringLiteral("%1: %2").arg(path, error.errorString())};
    return document;
}

// Reads [triangle, u, v] entries in file order; the order matters because base and scan points are
// matched up as pairs. An empty path means the option was not given and yields an empty list.
QVector<Velm::VPointOnTriangle> readPoints(const QString& path)
{
    QVector<Velm::VPointOnTriangle> points;
    if (path.isEmpty())
        return points;
    const QJsonDocument document = readJson(path);
    if (!document.isArray())
        throw InputError{QStringLiteral("%1: expected an array of [triangle, u, v]").arg(path)};
    for (const QJsonValue& entry : document.array()) {
        // toArray() gives an empty array for an entry that is not an array, so the size test below
        // refuses that case as well.
        const QJsonArray a = entry.toArray();
        if (a.size() != 3 || !a[0].isDouble() || !a[1].isDouble() || !a[2].isDouble())
            throw InputError{QStringLiteral("%1: every point must be [triangle, u, v]").arg(path)};
        // [12, 0.25, 0.5] becomes triangle 12 with u 0.25 and v 0.5. A triangle number that is not
        // whole, such as 12.5, passes the test above but turns into -1 here. Ranges are not looked
        // at in this function; run() hands both lists to checkPointPairs.
        points.append(Velm::VPointOnTriangle(a[0].toInt(-1), float(a[1].toDouble()), float(a[2].toDouble())));
    }
    return points;
}

// A JSON value as it stands in the file, for messages.
QString jsonText(const QJsonValue& value)
{
    // A JSON document holds an array or an object, not a bare value, so the value is written as a
    // list of one and the brackets are cut off: 7.5 becomes [7.5] and then 7.5 again.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

// Sixteen numbers in a row, or four rows of four; nothing else.
QMatrix4x4 readAlignment(const QString& path)
{
    // Without a file the alignment is the identity, which is what a default QMatrix4x4 holds.
    if (path.isEmpty())
        return QMatrix4x4();
    const QJsonDocument document = readJson(path);
    const InputError refused{
        QStringLiteral("%1: expected a row-major 4x4 matrix (16 numbers, or 4 rows of 4 numbers)").arg(path)};
    if (!document.isArray())
        throw refused;
    const QJsonArray outer = document.array();
    // The first element decides the form. Four entries starting with an array are read as rows;
    // everything else must have 16 entries, so a flat list of four numbers is refused.
    const bool inRows = outer.size() == 4 && outer[0].isArray();
    if (!inRows && outer.size() != 16)
        throw refused;
    QVector<float> values;
    for (const QJsonValue& v : outer) {
        // In the flat form each number is treated as a row of one, so the same inner loop serves
        // both forms. An array found among flat numbers ends up as the single element of its row
        // and fails the number test.
        const QJsonArray row = inRows ? v.toArray() : QJsonArray{v};
        if (inRows && (!v.isArray() || row.size() != 4))
            throw refused;
        for (const QJsonValue& w : row) {
            if (!w.isDouble())
                throw refused;
            values.append(float(w.toDouble()));
        }
    }
    // This constructor reads 16 floats row by row. The size checks guarantee exactly that many: 4
    // rows of 4, or 16 rows of 1. The translation therefore sits at positions 3, 7 and 11 of the
    // list.
    return QMatrix4x4(values.constData());
}

// Turns a list of vertex indices into one flag per base vertex, 1 for a listed vertex. Without a
// path the result is empty, which run() takes as no exclusion given. An index listed twice just
// sets its flag again.
QVector<char> readExclusion(const QString& path, int vertexCount)
{
    QVector<char> flags;
    if (path.isEmpty())
        return flags;
    const QJsonDocument document = readJson(path);
    if (!document.isArray())
        throw InputError{QStringLiteral("%1: expected an array of base vertex indices").arg(path)};
    flags.fill(0, vertexCount);
    for (const QJsonValue& v : document.array()) {
        // The tests are made on the double, before the cast, because converting a value outside
        // the range of int is undefined. With 100 vertices, 99 is accepted, while 100, -1, 3.5 and
        // "7" are refused.
        const double number = v.toDouble(-1.0);
        if (!v.isDouble() || number != std::floor(number) || number < 0.0 || number >= double(vertexCount))
            throw InputError{QStringLiteral("%1: %2 is not a base vertex index").arg(path, jsonText(v))};
        flags[int(number)] = 1;
    }
    return flags;
}

// The largest resident memory the process has had so far, loading included. It is a high-water
// mark, so memory released earlier still counts.
double peakMemoryBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

// Gathers the worker's statistics and the tool's own clock readings into the report. "wrapping" is
// the total the worker gives, while "total" is wallSeconds, which run() measures from before
// loading until after the OBJ is written.
QJsonObject reportOf(const Wrapping::WrappingStatistics& s, double loadSeconds, double wallSeconds)
{
    QJsonObject phases;
    phases["load"] = loadSeconds;
    QJsonArray graphLevels;
    for (double t : s.graphSecondsPerLevel)
        graphLevels.append(t);
    phases["scanTree"] = s.scanTreeSeconds;
    phases["setup"] = s.setupSeconds;
    phases["graphBuildPerLevel"] = graphLevels;
    phases["graphBuild"] = s.graphSeconds;
    phases["closestPoints"] = s.closestPointsSeconds;
    phases["assembly"] = s.assemblySeconds;
    phases["jacobian"] = s.jacobianSeconds;
    phases["normalEquations"] = s.normalEquationsSeconds;
    phases["factorisation"] = s.factorisationSeconds;
    phases["iterativeSolves"] = s.iterativeSolves;
    phases["iterativeIterations"] = s.iterativeIterations;
    phases["iterativeFailures"] = s.iterativeFailures;
    phases["solve"] = s.solveSeconds;
    phases["deformation"] = s.deformationSeconds;
    phases["wrapping"] = s.totalSeconds;
    phases["total"] = wallSeconds;

    QJsonArray nodes;
    for (int n : s.nodeCounts)
        nodes.append(n);
    QJsonArray solves;
    for (const Wrapping::SolveRecord& r : s.solves) {
        QJsonObject o;
        o["level"] = r.level;
        o["icpIteration"] = r.icpIteration;
        o["maxIterations"] = r.maxIterations;
        o["iterations"] = r.iterations;
        o["stopReason"] = r.stopReason;
        // The reason is written both as its number, for scripts, and as text, for people.
        o["stopReasonText"] = SparseLMBackend::stopReasonText(r.stopReason);
        o["blocks"] = r.blocks;
        o["seconds"] = r.seconds;
        o["iterativeIterations"] = r.iterativeIterations;
        solves.append(o);
    }
    QJsonObject report;
    report["seconds"] = phases;
    report["nodeCounts"] = nodes;
    report["solves"] = solves;
    report["peakMemoryBytes"] = peakMemoryBytes();
    return report;
}

bool writeReport(const QString& path, const QJsonObject& report)
{
    QFile file(path);
    const QByteArray json = QJsonDocument(report).toJson();
    // Writes to a QFile are buffered, so a full disk may show only at the flush; that is why its
    // result is tested too. Truncating removes the tail of a longer report written earlier under
    // the same name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(json) != json.size() || !file.flush()) {
        fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Distances of a mesh's vertices, placed by alignment, to the scan's surface.
int measure(const QString& meshPath, const QString& scanPath, const QMatrix4x4& alignment, const QString& reportPath)
{
    // Only the measured mesh is moved by the alignment. The scan stays as loaded, so all distances
    // are in the scan's units.
    const auto mesh = loadMesh(meshPath);
    for (QVector3D& v : mesh->vertices)
        v = alignment.map(v);
    const auto scan = loadMesh(scanPath);
    // The code below divides by the number of distances and reads the last sorted one, so there
    // must be at least one vertex to measure.
    if (mesh->vertices.isEmpty() || scan->triangleVertexIndices.isEmpty())
        throw InputError{QStringLiteral("Nothing to measure: an empty mesh or a scan without triangles")};
    // The results are used by position: entry i belongs to vertex i of the mesh.
    const QVector<Velm::VPointOnTriangle> nearest =
        SBVH::closestPointsOnMesh(mesh->vertices, scan->vertices, scan->triangleVertexIndices);
    std::vector<double> distances;
    distances.reserve(size_t(nearest.size()));
    for (int i = 0; i < nearest.size(); ++i) {
        // A result that lies on no scan triangle has no position to measure to. One such vertex
        // stops the run, as leaving it out would quietly change the mean.
        if (!nearest[i].isOn(scan->triangleVertexIndices))
            throw InputError{QStringLiteral("%1: vertex %2 has no nearest scan point").arg(meshPath).arg(i)};
        const QVector3D onScan = nearest[i].position(scan->vertices, scan->triangleVertexIndices);
        distances.push_back(double((mesh->vertices[i] - onScan).length()));
    }
    std::vector<double> sorted = distances;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double d : distances)
        sum += d;
    // Starting from a real vertex rather than from zero keeps the origin out of the box when the
    // scan lies away from it.
    QVector3D lo = scan->vertices[0], hi = lo;
    for (const QVector3D& v : scan->vertices)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    QJsonObject report;
    report["vertices"] = mesh->vertices.size();
    report["meanDistance"] = sum / double(distances.size());
    // The index is cut to a whole number without interpolation: 50 distances give 47.5, so index
    // 47, the 48th smallest; 10 distances give index 9, the largest.
    report["p95Distance"] = sorted[std::min(sorted.size() - 1, size_t(0.95 * double(sorted.size())))];
    report["maxDistance"] = sorted.back();
    // Gives a scale to read the distances against: a mean of 0.01 on a diagonal of 2 is half a
    // percent.
    report["scanDiagonal"] = double((hi - lo).length());
    return writeReport(reportPath, report) ? 0 : 1;
}

// Returns the exit status, and throws InputError for input it cannot use. All input is loaded and
// checked before the worker is created; the event loop then runs until the wrapping is done, and
// the results are written after it ends.
int run(QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Runs one wrapping headless and reports its timing.");
    parser.addHelpOption();
    const QStringList valued{"base",   "scan",    "base-points", "scan-points", "alignment",
                             "params", "exclude", "out",         "report",      "measure"};
    for (const QString& name : valued)
        parser.addOption(QCommandLineOption(name, name, "path"));
    parser.addOption(QCommandLineOption("verbose", "Print the wrapping's debug log."));
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // only options that parsed.
    parser.process(app);
    verboseLog = parser.isSet("verbose");
    // The measuring form returns here, before the wrapping's required options are checked; --base,
    // --out and the like play no part in it.
    if (parser.isSet("measure")) {
        if (parser.value("scan").isEmpty() || parser.value("report").isEmpty())
            throw InputError{QStringLiteral("--measure needs --scan and --report")};
        return measure(parser.value("measure"), parser.value("scan"), readAlignment(parser.value("alignment")),
                       parser.value("report"));
    }
    for (const char* required : {"base", "scan", "out", "report"})
        if (parser.value(required).isEmpty())
            throw InputError{QStringLiteral("--%1 is required").arg(required)};
    // Comparing the two results of isEmpty() accepts both lists or neither, and refuses one alone.
    if (parser.value("base-points").isEmpty() != parser.value("scan-points").isEmpty())
        throw InputError{QStringLiteral("--base-points and --scan-points go together")};

    QElapsedTimer wall;
    wall.start();
    const auto base = loadMesh(parser.value("base"));
    auto scan = loadMesh(parser.value("scan"));
    // Normals are computed unless there is one for each vertex, so the checks and the request
    // below see a scan with its normals in place.
    if (scan->normals.size() != scan->vertexCount())
        scan->computeVertexNormals();
    // Kept for the report, because the scan is gone by the time that is written.
    const int scanVertexCount = scan->vertexCount();
    // The checks the application runs before it offers a wrapping.
    const ZuveInputCheck inputs = checkZuveInputs(*base, *scan);
    // Warnings are only printed; the run stops when ok is false.
    for (const QString& warning : inputs.warnings)
        fprintf(stderr, "%s\n", qPrintable(warning));
    if (!inputs.ok)
        throw InputError{inputs.message};
    const QVector<Velm::VPointOnTriangle> basePoints = readPoints(parser.value("base-points"));
    const QVector<Velm::VPointOnTriangle> scanPoints = readPoints(parser.value("scan-points"));
    const QMatrix4x4 alignment = readAlignment(parser.value("alignment"));
    const Wrapping::WrappingParametersRead read = Wrapping::readWrappingParametersJson(parser.value("params"));
    if (!read.ok)
        throw InputError{read.message};
    const Wrapping::WrappingParameters& parameters = read.parameters;
    const QVector<char> exclusion = readExclusion(parser.value("exclude"), base->vertexCount());
    // Covers the meshes, the scan normals, the input checks and the JSON files. Checking the pairs
    // and building the request come later and show up only in "total".
    const double loadSeconds = double(wall.nsecsElapsed()) * 1e-9;
    const Wrapping::InputCheck pairs = Wrapping::checkPointPairs(*base, *scan, basePoints, scanPoints);
    if (!pairs.ok)
        throw InputError{pairs.message};

    // The whole base mesh is the page's one component.
    Wrapping::WrappingScene scene;
    // The scene only borrows the two meshes, so both must stay alive until makeWrappingRequest has
    // returned.
    scene.basemesh = base.get();
    scene.scan = scan.get();
    scene.selectedPolygons = Wrapping::allPolygons(*base);
    // Base points are passed on as positions, scan points as places on triangles. The conversion
    // looks up triangles of the base, so it comes after checkPointPairs has accepted the lists.
    scene.basePoints = Velm::pointsOnTrianglesToPositions(basePoints, base->vertices, base->triangleVertexIndices);
    scene.scanPoints = scanPoints;
    scene.alignment = alignment;
    auto request = std::make_unique<Wrapping::WrappingRequest>(Wrapping::makeWrappingRequest(scene, parameters));
    // The flags read from the file are numbered by the whole base mesh, the request's by its part,
    // so they are carried over through the part. Without --exclude the request keeps the flags it
    // was made with.
    if (!exclusion.isEmpty())
        request->exclusionFlags = Wrapping::partVertexValues(request->part, exclusion);
    // Of the scan only what the request holds is kept from here: its polygons,
    // their triangulation map and the rest of the mesh go before the wrapping.
    scan.reset();
    auto* worker = Wrapping::createWrappingWorker(*request);
    // The worker holds the part and the scan in its own frame: of the request
    // only the vertex map is needed.
    const QVector<int> vertexMap = request->part.vertexMap;
    request.reset();
    // The longest time the status line stood still: between two progress
    // reports of the wrapping, overall and during its finest level.
    QElapsedTimer sinceProgress;
    // Both stay 0 when fewer than two progress reports arrive.
    double longestGap = 0.0, longestFinestGap = 0.0;
    QString lastText;
    // With app as the context object, reports emitted on another thread are queued and the lambda
    // runs on the main thread, so the locals it captures need no lock. The gaps are measured
    // between these runs.
    QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::valueChanged, &app,
                     [&](const QString& text, int) {
                         static const QRegularExpression level(QStringLiteral("subdivision (\\d+) of (\\d+)"));
                         // The timer is invalid until its first start(), so the first report has
                         // no gap before it.
                         if (sinceProgress.isValid()) {
                             const double gap = double(sinceProgress.nsecsElapsed()) * 1e-9;
                             longestGap = std::max(longestGap, gap);
                             const QRegularExpressionMatch match = level.match(text);
                             // "subdivision 3 of 3" is the finest level, "2 of 3" is not. The text
                             // must also equal the previous one, so the gap that leads into the
                             // finest level from another status is left out.
                             if (text == lastText && match.hasMatch() && match.captured(1) == match.captured(2))
                                 longestFinestGap = std::max(longestFinestGap, gap);
                         }
                         lastText = text;
                         sinceProgress.start();
                     });
    QVector<QVector3D> wrapped;
    QString failure;
    Wrapping::WrappingStatistics statistics;
    Velm::WrappingThreadHandlers handlers;
    // The handlers write to locals of run() by reference. Those stay alive because run() waits in
    // app.exec() until done() is called.
    handlers.finished = [&](const QVector<QVector3D>& vertices) {
        wrapped = vertices;
        // The worker waits in the blocking connection: reading it here is safe.
        statistics = worker->statistics();
    };
    handlers.failed = [&](const QString& message) { failure = message; };
    // This is what ends app.exec() below; without it the program would wait for ever.
    handlers.done = [&] { app.quit(); };
    Velm::startWrappingWorkerThread(worker, &app, handlers);
    app.exec();

    QVector<QVector3D> merged;
    // The wrapped vertices belong to the part, and vertexMap puts them back into the base's
    // numbering. If merging fails though no failure was announced, the message says "no result".
    // Status 2 keeps both cases apart from bad input.
    if (!failure.isEmpty() || !Wrapping::mergePartVertices(base->vertices, wrapped, vertexMap, merged)) {
        fprintf(stderr, "Wrapping failed: %s\n", qPrintable(failure.isEmpty() ? QString("no result") : failure));
        return 2;
    }
    QString error;
    // Only the positions are new. Polygons, texture coordinates, groups and materials are the
    // base's own, so the output has the same topology and vertex order as the base.
    if (!writeObjFile(parser.value("out"), merged, base->texCoords, QVector<QVector3D>(), base->polygonVertexIndices,
                      base->polygonTexCoordIndices, base->polygonStarts, base->polygonSizes, base->polygroupIndices,
                      base->polygroupNames, base->materialIndices, base->materialNames, base->materialLibrary,
                      !base->texCoords.isEmpty(), false, error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The clock is read after the OBJ has been written, so "total" includes that time but not the
    // writing of the report.
    QJsonObject report = reportOf(statistics, loadSeconds, double(wall.nsecsElapsed()) * 1e-9);
    report["baseVertices"] = base->vertexCount();
    report["scanVertices"] = scanVertexCount;
    report["longestProgressGapSeconds"] = longestGap;
    report["longestFinestLevelProgressGapSeconds"] = longestFinestGap;
    // When the report cannot be written the status is 1, though the OBJ is already in place.
    return writeReport(parser.value("report"), report) ? 0 : 1;
}

} // namespace

// The message handler is installed before run(), so messages from loading go through it as well.
// Only InputError is caught here; other exceptions end the program.
int main(int argc, char** argv)
{
    // The wrap runs on threads of the work's class; the BLAS threads join them there.
    Velm::lowerThreadsStartedBeforeMain();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    try {
        return run(app);
    } catch (const InputError& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message));
        return 1;
    }
}
