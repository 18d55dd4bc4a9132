// orlim-exchange-run: the application's data path from the host's files to the
// written result, without a window. It runs the start-up steps of the window on the
// description files the host left in the application folder, wraps the whole base
// mesh onto the scan with the worker on a thread of its own (as the wrapping page
// runs it, without point pairs or alignment), saves the result over the base mesh's
// GoZ file and creates the "import" marker, so the host takes the result exactly as
// after Done in the window.
//
//   orlim-exchange-run --app-dir DIR [--params W.json]
//
// DIR stands for the executable's folder: TempDirPath.txt, params.txt and
// subtools.txt are read there, and "import" and "lock" live there. W.json holds
// wrapping parameters by field name; fields left out keep their defaults. Log and
// progress lines go to standard output.
//
// Where the window would ask (a missing TempDirPath.txt or params.txt, a missing
// texture, an exchange folder holding foreign files) the run warns and goes on as
// after "Continue". Exit status: 0 with the result saved and "import" created; 1 when
// start-up fails (bad arguments, a missing or unreadable host file or mesh); 2 when
// the wrapping cannot run or fails; 3 when the result or the marker cannot be
// written. On every non-zero status "import" does not exist and the host's base mesh
// file is as it was (unless only the marker failed).
#include "exchange/ExchangeFolderCleaning.h"
#include "exchange/ExchangeWrapping.h"
#include "exchange/HostStartup.h"
#include "exchange/MarkerFiles.h"
#include "exchange/ZuveChecks.h"
#include "exchange/ZuveResult.h"
#include "services/process/CrashHandler.h"
#include "services/process/MessageHandler.h"
#include "services/progress/ProgressNotifier.h"
#include "services/threads/WorkPriority.h"
#include "spatial/ClosestPointsOnMesh.h"
#include "wrapping/WrappingParametersJson.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWrappingFailed = 2;
constexpr int kSaveFailed = 3;

// Ends the run: the text and detail go to the log, the code is the exit status.
struct RunFailure
{
    QString text;
    QString detail;
    int exitCode;
};

void failOn(bool failed, const QString& text, const QString& detail, int exitCode)
{
    if (failed)
        throw RunFailure{text, detail, exitCode};
}

// A line per stage (the text before its colon, such as "Wrapping (subdivision 2
// of 3)") and per tenth of the range; between them the latest text every few
// seconds when it has changed, so that a long step shows its sub-steps without a
// line per solver iteration.
class ProgressPrinter
{
public:
    void range(const QString& text, int minimum, int maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
        m_tenth = -1;
        print(text, -1);
    }
    void value(const QString& text, int value)
    {
        const int span = m_maximum - m_minimum;
        const int percent = span > 0 ? std::clamp(100 * (value - m_minimum) / span, 0, 100) : -1;
        const bool newStage = stageOf(text) != stageOf(m_text) || percent / 10 > m_tenth;
        if (newStage || (text != m_text && m_sinceLine.elapsed() >= kSubStepMilliseconds))
            print(text, percent);
    }

private:
    static constexpr qint64 kSubStepMilliseconds = 2000;

    static QString stageOf(const QString& text) { return text.section(QLatin1Char(':'), 0, 0); }

    void print(const QString& text, int percent)
    {
        m_text = text;
        if (percent >= 0)
            m_tenth = std::max(m_tenth, percent / 10);
        m_sinceLine.start();
        if (percent < 0)
            qInfo().noquote() << text;
        else
            qInfo().noquote() << QStringLiteral("%1 (%2%)").arg(text).arg(percent);
    }

    QElapsedTimer m_sinceLine;
    QString m_text;
    int m_tenth = -1;
    int m_minimum = 0;
    int m_maximum = 0;
};

// Mean distance of the points to the scan's surface, for the closing log line.
double meanDistanceToSurface(const QVector<QVector3D>& points, const GeometryStack2::GeomStackTriangulated& scan)
{
    const QVector<Velm::VPointOnTriangle> nearest =
        SBVH::closestPointsOnMesh(points, scan.vertices, scan.triangleVertexIndices);
    double sum = 0.0;
    for (int i = 0; i < points.size(); ++i) {
        sum += nearest[i].triangleIndex < 0
                   ? double(INFINITY)
                   : double((points[i] - nearest[i].position(scan.vertices, scan.triangleVertexIndices)).length());
    }
    return points.isEmpty() ? 0.0 : sum / points.size();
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
    failOn(parser.value("app-dir").isEmpty(), QStringLiteral("Missing argument:"), QStringLiteral("--app-dir"),
           kExitStartupFailed);
    const QString folder = QDir(parser.value("app-dir")).absolutePath();
    failOn(!QDir(folder).exists(), QStringLiteral("Application folder does not exist:"), folder, kExitStartupFailed);
    appFolder = folder;
    // A stale marker would make the host take the previous result if this run fails.
    failOn(!removeImportFile(appFolder), QStringLiteral("Cannot remove stale marker:"),
           appFolder + QStringLiteral("/import"), kExitStartupFailed);
    const Wrapping::WrappingParametersRead parameters = Wrapping::readWrappingParametersJson(parser.value("params"));
    failOn(!parameters.ok, parameters.message, QString(), kExitStartupFailed);

    const QString dumps = crashDumpFolder();
    if (dumps.isEmpty())
        qWarning() << "Crash dump folder cannot be created; crashes leave no dump";
    else
        CrashHandler::instance()->setDumpPath(dumps);

    HostSession session;
    session.applicationFolder = appFolder;
    for (const StartupStep& step : startupSteps(false)) {
        const StartupCheck check = step.run(session);
        if (check.ok)
            continue;
        failOn(check.fatal, check.text, check.detail, check.exitCode);
        qWarning().noquote() << check.text << check.detail << "(going on as after Continue)";
    }
    VelmPlugin::PluginSharedDataZBrush& data = *session.data;

    // Done only once the meshes are in memory, as the window's controller does.
    const ExchangeCleaningResult cleaning = clearUnusedFiles(session.exchangeFolder, session.subtoolFiles);
    if (!cleaning.foreignEntries.isEmpty())
        qWarning().noquote() << QStringLiteral("Specified temporary directory\n") + session.exchangeFolder
                                    + QStringLiteral("\ncontains files non-related to Orlim plugin.")
                             << "Any temporary files will not be removed!";

    const GeometryStack2::GeomStackTriangulated& base = *data.geometry(0);
    const GeometryStack2::GeomStackTriangulated& scan = *data.geometry(1);
    const ZuveInputCheck inputs = checkZuveInputs(base, scan);
    for (const QString& warning : inputs.warnings)
        qWarning().noquote() << warning;
    failOn(!inputs.ok, QStringLiteral("Wrapping is not available:"), inputs.message, kWrappingFailed);

    ProgressPrinter progress;
    QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::rangeChanged, &app,
                     [&](const QString& text, int minimum, int maximum) { progress.range(text, minimum, maximum); });
    QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::valueChanged, &app,
                     [&](const QString& text, int value) { progress.value(text, value); });

    QElapsedTimer wrapping;
    wrapping.start();
    const ExchangeWrappingResult wrapped =
        wrapWholeBasemesh(base, scan, data.flaggedPolygons(0), parameters.parameters);
    failOn(!wrapped.ok, QStringLiteral("Wrapping failed:"), wrapped.message, kWrappingFailed);
    qInfo().noquote() << QStringLiteral("Wrapping done in %1 s").arg(wrapping.elapsed() / 1000.0, 0, 'f', 1);
    data.setVerticesWrapped(wrapped.vertices, QMatrix4x4());

    const QString resultPath = session.subtoolFiles[0] + QStringLiteral(".GoZ");
    const ZuveSaveResult saved = saveZuveResult(data, resultPath);
    failOn(!saved.ok, QStringLiteral("Cannot save result GoZ-file:"), resultPath, kSaveFailed);
    failOn(!createImportFile(appFolder),
           QStringLiteral("Result saved, but the host is not told to take it: cannot create"),
           appFolder + QStringLiteral("/import"), kSaveFailed);

    qInfo().noquote() << QStringLiteral("Mean distance from the base vertices to the scan: before %1, after %2")
                             .arg(meanDistanceToSurface(base.vertices, scan), 0, 'g', 4)
                             .arg(meanDistanceToSurface(wrapped.vertices, scan), 0, 'g', 4);
    qInfo().noquote() << QStringLiteral("Result written to ") + QFileInfo(resultPath).absoluteFilePath();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The wrap runs on threads of the work's class; the BLAS threads join them there.
    Velm::lowerThreadsStartedBeforeMain();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    int status = 0;
    QString appFolder;
    try {
        status = run(app, appFolder);
    } catch (const RunFailure& failure) {
        if (failure.detail.isEmpty())
            qCritical().noquote() << failure.text;
        else
            qCritical().noquote() << failure.text << failure.detail;
        status = failure.exitCode;
    }
    // The window removes the host's lock at shutdown and after a failed start-up alike.
    if (!appFolder.isEmpty())
        removeLockFile(appFolder);
    return status;
}
