// orlim-exchange-run: the application's data path from the host's files to the
// written result, without a window. It reads the description files the host
// left in the application folder, loads both meshes into the scene data,
// wraps the whole base mesh onto the scan with the worker on a thread of its
// own (as the wrapping page runs it, without point pairs or alignment), saves
// the result over the base mesh's GoZ file and creates the "import" marker,
// so the host takes the result exactly as after Done in the window.
//
//   orlim-exchange-run --app-dir DIR [--params W.json]
//
// DIR stands for the executable's folder: TempDirPath.txt, params.txt and
// subtools.txt are read there, and "import" and "lock" live there. W.json
// holds wrapping parameters by field name; fields left out keep their
// defaults. Log and progress lines go to standard output.
//
// Where the window would ask (a missing TempDirPath.txt or params.txt, a
// missing texture, an exchange folder holding foreign files) the run warns
// and goes on as after "Continue". Exit status: 0 with the result saved and
// "import" created; 1 when start-up fails (bad arguments, a missing or
// unreadable host file or mesh); 2 when the wrapping cannot run or fails; 3
// when the result or the marker cannot be written. On every non-zero status
// "import" does not exist and the host's base mesh file is as it was (unless
// only the marker failed).
#include "app/CrashHandler.h"
#include "app/ExchangeFiles.h"
#include "app/ExchangeFolderCleaning.h"
#include "app/MarkerFiles.h"
#include "app/MessageHandler.h"
#include "app/PluginSharedDataZBrush.h"
#include "app/PluginViewportParams.h"
#include "app/progress/ProgressNotifier.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/MaskUtils.h"
#include "spatial/ClosestPointsOnMesh.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"
#include "wrapping/WrappingParameters.h"
#include "wrapping/WrappingWorker.h"
#include "wrapping/WrappingWorkerThread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kStartupFailed = 1;
constexpr int kWrappingFailed = 2;
constexpr int kSaveFailed = 3;

// Ends the run: the text and detail go to the log, the code is the exit status.
struct RunFailure
{
    QString text;
    QString detail;
    int exitCode;
};

void warnAndContinue(const QString& text, const QString& detail)
{
    if (!detail.isEmpty())
        qWarning().noquote() << text << detail << "(going on as after Continue)";
}

void failOn(const QString& text, const QString& detail, int exitCode = kStartupFailed)
{
    if (!detail.isEmpty())
        throw RunFailure{text, detail, exitCode};
}

// One line per change of text and per tenth of the range, enough to follow a
// run without a line per solver iteration.
class ProgressPrinter
{
public:
    void range(const QString& text, int minimum, int maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
        print(text, -1);
    }
    void value(const QString& text, int value)
    {
        const int span = m_maximum - m_minimum;
        const int tenth = span > 0 ? std::clamp(10 * (value - m_minimum) / span, 0, 10) : -1;
        print(text, tenth);
    }

private:
    void print(const QString& text, int tenth)
    {
        if (text == m_text && tenth <= m_tenth)
            return;
        m_text = text;
        m_tenth = tenth;
        if (tenth < 0)
            qInfo().noquote() << text;
        else
            qInfo().noquote() << QStringLiteral("%1: %2%").arg(text).arg(10 * tenth);
    }

    QString m_text;
    int m_tenth = -1;
    int m_minimum = 0;
    int m_maximum = 0;
};

Wrapping::WrappingParameters readParameters(const QString& path)
{
    if (path.isEmpty())
        return Wrapping::WrappingParameters();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RunFailure{QStringLiteral("Cannot open file:"), path, kStartupFailed};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        throw RunFailure{QStringLiteral("Wrapping parameters must be a JSON object:"),
                         path + QStringLiteral(": ") + error.errorString(), kStartupFailed};
    // The parameter reader takes a missing member as 0; members left out keep their defaults instead.
    QJsonObject merged = Wrapping::WrappingParameters().toJson();
    const QJsonObject given = document.object();
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (!merged.contains(it.key()) || !it.value().isDouble())
            throw RunFailure{QStringLiteral("Not a wrapping parameter with a number:"), it.key(), kStartupFailed};
        merged.insert(it.key(), it.value());
    }
    return Wrapping::WrappingParameters(merged);
}

struct Distances
{
    double mean = 0.0;
    double max = 0.0;
};

// Distance of every point to the nearest point of the scan's surface.
Distances distancesToSurface(const QVector<QVector3D>& points, const GeometryStack2::GeomStackTriangulated& scan)
{
    const QVector<Velm::VPointOnTriangle> nearest =
        SBVH::closestPointsOnMesh(points, scan.vertices, scan.triangleVertexIndices);
    Distances d;
    for (int i = 0; i < points.size(); ++i) {
        const double distance = nearest[i].triangleIndex < 0
            ? double(INFINITY)
            : double((points[i] - nearest[i].position(scan.vertices, scan.triangleVertexIndices)).length());
        d.mean += distance;
        d.max = std::max(d.max, distance);
    }
    if (!points.isEmpty())
        d.mean /= points.size();
    return d;
}

// Strict overlap on every axis, as the zuve-mode start-up check: boxes that
// only touch do not intersect, and then there is nothing to wrap onto.
bool boundingBoxesIntersect(const QVector<QVector3D>& a, const QVector<QVector3D>& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        const auto less = [axis](const QVector3D& p, const QVector3D& q) { return p[axis] < q[axis]; };
        const auto [aMin, aMax] = std::minmax_element(a.begin(), a.end(), less);
        const auto [bMin, bMax] = std::minmax_element(b.begin(), b.end(), less);
        if (!((*bMax)[axis] > (*aMin)[axis] && (*aMax)[axis] > (*bMin)[axis]))
            return false;
    }
    return true;
}

// Per part vertex: used by a polygon the host flagged. The part holds every
// polygon of the base mesh in order, so part polygon k is base polygon k.
QVector<char> exclusionFlags(const GeometryStack2::GeomStackTriangulated& part, const QVector<bool>& flaggedPolygons)
{
    QVector<char> flags(part.vertexCount(), 0);
    if (flaggedPolygons.size() != part.polygonCount()) {
        if (!flaggedPolygons.isEmpty())
            qWarning() << "The host's polygon flags do not match the base mesh: no vertex is excluded";
        return flags;
    }
    for (int k = 0; k < part.polygonCount(); ++k) {
        if (!flaggedPolygons[k])
            continue;
        for (int c = part.polygonStarts[k]; c < part.polygonStarts[k + 1]; ++c)
            flags[part.polygonVertexIndices[c]] = 1;
    }
    return flags;
}

// Wraps every polygon of the base mesh onto the scan with the worker on its
// own thread, as the wrapping page does, and answers the positions of all
// base vertices (those no polygon uses keep theirs).
QVector<QVector3D> wrapBasemesh(QCoreApplication& app, const GeometryStack2::GeomStackTriangulated& base,
                                const GeometryStack2::GeomStackTriangulated& scan,
                                const QVector<bool>& flaggedPolygons, const Wrapping::WrappingParameters& parameters)
{
    QVector<int> partToBase;
    const std::unique_ptr<GeometryStack2::GeomStackTriangulated> part(
        GeometryStack2::GeomStackTriangulated::extractSubMesh(
            base, GeometryStack2::identityIndices(base.polygonCount()), &partToBase));
    QVector<QVector3D> scanNormals = scan.normals;
    if (scanNormals.size() != scan.vertexCount())
        scanNormals = GeometryStack2::GeomStackTriangulated(scan).normals;

    auto* worker = new Velm::WrappingWorker(part->vertices, part->triangleVertexIndices, QMatrix4x4(), scan.vertices,
                                            scanNormals, QMatrix4x4(), scan.triangleVertexIndices, {}, {},
                                            exclusionFlags(*part, flaggedPolygons), parameters, 1.0f);
    QVector<QVector3D> wrapped;
    QString failure;
    Velm::WrappingThreadHandlers handlers;
    handlers.finished = [&](const QVector<QVector3D>& vertices) { wrapped = vertices; };
    handlers.failed = [&](const QString& message) { failure = message; };
    handlers.done = [&] { app.quit(); };
    Velm::startWrappingWorkerThread(worker, &app, handlers);
    app.exec();

    if (!failure.isEmpty())
        throw RunFailure{QStringLiteral("Wrapping failed:"), failure, kWrappingFailed};
    if (wrapped.size() != part->vertexCount())
        throw RunFailure{QStringLiteral("Wrapping failed:"), QStringLiteral("no result"), kWrappingFailed};
    QVector<QVector3D> merged = base.vertices;
    for (int i = 0; i < partToBase.size(); ++i)
        merged[partToBase[i]] = wrapped[i];
    return merged;
}

// The result positions in the numbering of the base mesh as read. After a
// topology repair the two numberings differ: each vertex as read then moves
// by the displacement of its nearest vertex of the repaired mesh.
QVector<QVector3D> positionsAsRead(const VelmPlugin::PluginSharedDataZBrush& data)
{
    const GeometryStack2::GeomStackTriangulated& used = *data.geometry(0);
    const GeometryStack2::GeomStackTriangulated& asRead = *data.resultGeometry();
    const QVector<QVector3D> finish = data.finishVertices();
    if (data.isBasemeshManifold() && asRead.vertexCount() == used.vertexCount())
        return finish;
    const std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(used.vertices, 16));
    QVector<QVector3D> moved = asRead.vertices;
    for (QVector3D& p : moved) {
        const int nearest = tree->findNearestPointInd(p, used.vertices);
        if (nearest >= 0)
            p += finish[nearest] - used.vertices[nearest];
    }
    return moved;
}

// appFolder is set as soon as it is known, for the lock removal at the end.
int run(QCoreApplication& app, QString& appFolder)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Runs the application's data path on a host exchange set-up, headless.");
    parser.addHelpOption();
    parser.addOption(QCommandLineOption("app-dir", "Folder standing for the executable's folder.", "folder"));
    parser.addOption(QCommandLineOption("params", "Wrapping parameters as a JSON object.", "file"));
    parser.process(app);
    if (parser.value("app-dir").isEmpty())
        throw RunFailure{QStringLiteral("Missing argument:"), QStringLiteral("--app-dir"), kStartupFailed};
    const QString folder = QDir(parser.value("app-dir")).absolutePath();
    failOn(QStringLiteral("Application folder does not exist:"), QDir(folder).exists() ? QString() : folder);
    appFolder = folder;
    const Wrapping::WrappingParameters parameters = readParameters(parser.value("params"));

    const QString dumps = crashDumpFolder();
    if (dumps.isEmpty())
        qWarning() << "Crash dump folder cannot be created; crashes leave no dump";
    else
        CrashHandler::instance()->setDumpPath(dumps);

    // A stale marker would make the host take the previous result if this run fails.
    failOn(QStringLiteral("Cannot remove stale marker:"),
           removeImportFile(appFolder) ? QString() : appFolder + QStringLiteral("/import"));

    qInfo().noquote() << QStringLiteral("Current dir: ") + appFolder;
    QString exchangeFolder = defaultExchangeFolder();
    warnAndContinue(QStringLiteral("Cannot open file:"), readTempDirPath(exchangeFolder, appFolder));
    failOn(QStringLiteral("Target directory does not exist:"),
           QDir(exchangeFolder).exists() ? QString() : exchangeFolder);
    qInfo().noquote() << QStringLiteral("Files dir:") + exchangeFolder;

    PluginViewportParams viewportParams;
    warnAndContinue(QStringLiteral("Cannot open file:"), readViewportParams(viewportParams, appFolder));

    QStringList subtoolFiles;
    QVector<bool> textureFlags;
    failOn(QStringLiteral("Cannot open file:"), readSubtools(subtoolFiles, textureFlags, appFolder, exchangeFolder));

    const QFileInfo baseFile(subtoolFiles[0] + QStringLiteral(".GoZ"));
    const QFileInfo scanFile(subtoolFiles[1] + QStringLiteral(".GoZ"));
    QString missing;
    if (!baseFile.exists())
        missing = baseFile.absoluteFilePath();
    if (!scanFile.exists())
        missing = scanFile.absoluteFilePath();
    failOn(QStringLiteral("Cannot find mesh file:"), missing);

    VelmPlugin::PluginSharedDataZBrush data(subtoolFiles[0], subtoolFiles[1], textureFlags);
    const int meshError = data.meshErrorCode();
    failOn(QStringLiteral("Mesh file is corrupted or could not be read:"),
           (meshError & 1)   ? baseFile.canonicalFilePath()
               : meshError ? scanFile.canonicalFilePath()
                           : QString());
    static const char* const textureTexts[] = {"Cannot find texture file:",
                                               "Texture file is corrupted or could not be read:"};
    const int textureError = data.textureErrorCode();
    if (textureError >= 1 && textureError <= 4)
        warnAndContinue(QString::fromLatin1(textureTexts[(textureError - 1) % 2]),
                        QStringLiteral("%1_TXTR.tif").arg(subtoolFiles[textureError <= 2 ? 0 : 1]));

    // Done only once the meshes are in memory, as the window's controller does.
    const ExchangeCleaningResult cleaning = clearUnusedFiles(exchangeFolder, subtoolFiles);
    if (!cleaning.foreignEntries.isEmpty())
        qWarning().noquote() << QStringLiteral("Specified temporary directory\n") + exchangeFolder
                                    + QStringLiteral("\ncontains files non-related to Orlim plugin.")
                             << "Any temporary files will not be removed!";

    const GeometryStack2::GeomStackTriangulated& base = *data.geometry(0);
    const GeometryStack2::GeomStackTriangulated& scan = *data.geometry(1);
    if (base.polygonCount() > scan.polygonCount())
        qWarning() << "The basemesh has higher resolution than the target model. Make sure the order of subtools "
                      "is not mixed up.";
    // The repair drops every polygon that repeats a vertex; a mesh left
    // without any is no box to compare with the scan.
    failOn(QStringLiteral("Wrapping is not available:"),
           base.polygonCount() > 0 ? QString() : QStringLiteral("The basemesh has no valid polygon"),
           kWrappingFailed);
    failOn(QStringLiteral("Wrapping is not available:"),
           boundingBoxesIntersect(base.vertices, scan.vertices)
               ? QString()
               : QStringLiteral("The basemesh and reference have no intersections"),
           kWrappingFailed);

    ProgressPrinter progress;
    QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::rangeChanged, &app,
                     [&](const QString& text, int minimum, int maximum) { progress.range(text, minimum, maximum); });
    QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::valueChanged, &app,
                     [&](const QString& text, int value) { progress.value(text, value); });

    const QVector<QVector3D> wrapped = wrapBasemesh(app, base, scan, data.flaggedPolygons(0), parameters);
    data.setVerticesWrapped(wrapped, QMatrix4x4());
    data.setOriginalVertices(positionsAsRead(data));

    const QString resultPath = subtoolFiles[0] + QStringLiteral(".GoZ");
    failOn(QStringLiteral("Cannot save result GoZ-file:"), data.saveResult(resultPath) ? QString() : resultPath,
           kSaveFailed);
    failOn(QStringLiteral("Result saved, but the host is not told to take it: cannot create"),
           createImportFile(appFolder) ? QString() : appFolder + QStringLiteral("/import"), kSaveFailed);

    const Distances before = distancesToSurface(base.vertices, scan);
    const Distances after = distancesToSurface(wrapped, scan);
    qInfo().noquote() << QStringLiteral("Distance from the base vertices to the scan: before mean %1, max %2; "
                                        "after mean %3, max %4")
                             .arg(before.mean, 0, 'g', 4)
                             .arg(before.max, 0, 'g', 4)
                             .arg(after.mean, 0, 'g', 4)
                             .arg(after.max, 0, 'g', 4);
    qInfo().noquote() << QStringLiteral("Result written to ") + QFileInfo(resultPath).absoluteFilePath();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    int status = 0;
    QString appFolder;
    try {
        status = run(app, appFolder);
    } catch (const RunFailure& failure) {
        qCritical().noquote() << failure.text << failure.detail;
        status = failure.exitCode;
    }
    // The window removes the host's lock at shutdown and after a failed start-up alike.
    if (!appFolder.isEmpty())
        removeLockFile(appFolder);
    return status;
}
