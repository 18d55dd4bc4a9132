#pragma once
// The orlim executable as the host starts it, for the tests that run the real program:
// a sample set-up made by the sample tool with the program beside the host's description
// files (it reads them from its own folder), a fresh home for each run, the run itself
// watched while it lives, and where the window's steps bar buttons lie on the screen.
// Needs ORLIM_MAKE_SAMPLE_TOOL, ORLIM_PROGRAM and ORLIM_SOURCE_DIR.
#include "kit/KitResources.h"
#include "kit/PluginContainerStepsBar.h"
#include "services/uiscale/UiScale.h"
#include "shell/WindowMain.h"
#include "tests/support/GoZFileBytes.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

namespace RealProgram {

// Every wait on the program ends on its condition (a window exposed, the program ended);
// the bound only ends a run that hangs, and lies far beyond what a loaded machine takes.
constexpr int kHangs = 300000;

// A base of 6 x 3 x 3 quads on a scan of 6 x 6 x 6: quick to load.
inline QStringList smallSample()
{
    return {"--base-divisions", "3", "--scan-divisions", "6"};
}

inline QString programIn(const QString& root)
{
    return QDir(root).filePath("app/orlim");
}

// The sample set-up under `root` ("app" with the host's description files, "exchange"
// with the meshes) and the program in "app". Fails fatally when either cannot be made.
inline void makeSampleWithProgram(const QString& root, const QStringList& sampleArguments = smallSample())
{
    ASSERT_EQ(QProcess::execute(ORLIM_MAKE_SAMPLE_TOOL, QStringList{"--out", root} + sampleArguments), 0);
    // A hard link keeps the copy cheap; the program takes its folder from its own path.
    const QString program = programIn(root);
    if (::link(ORLIM_PROGRAM, program.toLocal8Bit().constData()) != 0) {
        ASSERT_TRUE(QFile::copy(ORLIM_PROGRAM, program));
    }
}

// This process's environment with a home that holds nothing yet under `root` ("home",
// "config" and "data"). Under the sanitizers the program unloads Mesa's driver when its
// display closes, so the driver's allocations left at exit have no module to match the
// project's suppressions by: they show as the sanitizer's own, and are suppressed as such.
inline QProcessEnvironment freshHomeEnvironment(const QString& root)
{
    const QDir folder(root);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", folder.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
    environment.insert("XDG_DATA_HOME", folder.filePath("data"));
    if (environment.contains("LSAN_OPTIONS")) {
        const QString suppressions = folder.filePath("lsan.supp");
        testbytes::writeFile(suppressions,
                             testbytes::readFile(ORLIM_SOURCE_DIR "/scripts/lsan.supp") + "\nleak:libubsan\n");
        environment.insert("LSAN_OPTIONS", "suppressions=" + suppressions + ":print_suppressions=0");
    }
    return environment;
}

struct ProgramRun
{
    bool started = false;
    // The exit code; -1 when the program did not end by itself or crashed.
    int exitCode = -1;
    // The program's output and errors, merged.
    QString log;
    // Milliseconds from the start until the program ended or the wait for it was given up.
    qint64 endedAt = -1;
};

// Called while the program lives with the process, the log so far and the milliseconds
// since the start, to answer boxes and click buttons; false gives the wait up.
using WhileRunning = std::function<bool(const QProcess& process, const QString& log, qint64 elapsed)>;

// Runs the program of `root` in `root` with the environment, calling `whileRunning` every
// `pollMs` until it ends (or the wait is given up, or the bound passes). A program still
// running then is killed, after `beforeKill` (when given) has seen it running.
inline ProgramRun runProgram(const QString& root, const QStringList& arguments, const QProcessEnvironment& environment,
                             const WhileRunning& whileRunning, int pollMs = 500,
                             const std::function<void()>& beforeKill = {})
{
    ProgramRun result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(root);
    process.start(programIn(root), arguments);
    if (!process.waitForStarted(kHangs))
        return result;
    result.started = true;
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(pollMs) && clock.elapsed() < kHangs) {
        result.log += QString::fromLocal8Bit(process.readAll());
        if (!whileRunning(process, result.log, clock.elapsed()))
            break;
    }
    result.endedAt = clock.elapsed();
    if (process.state() != QProcess::NotRunning) {
        if (beforeKill)
            beforeKill();
        process.kill();
        process.waitForFinished();
    }
    result.log += QString::fromLocal8Bit(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// Where a steps bar button of the main window lies on the screen: the program lays its
// window out exactly as this one, on the same screen with the same style sheet. A null
// point when the window does not show or has no such button.
inline QPoint stepsBarButtonCenter(const QString& text)
{
    overrideDpiScaleFactor(1.0);
    VelmPlugin::WindowMain window(true, false);
    window.setAppStyleSheet(VelmPlugin::applicationStyleSheet());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, kHangs))
        return QPoint();
    QTest::qWait(50);
    for (QAbstractButton* button : window.stepsBar()->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button->mapToGlobal(button->rect().center());
    return QPoint();
}

} // namespace RealProgram
