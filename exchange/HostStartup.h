// The start-up of one run from the host's files, without a window: the checks and loads
// between the process start and the first page, each a function over the run's
// HostSession that answers a StartupCheck. The window's main shows a splash text before
// each step and a message box for each failed check; the headless tools log the check
// and go on past the non-fatal ones as the user would with "Continue".
//
//   HostSession session;
//   session.applicationFolder = folder;
//   for (const StartupStep& step : startupSteps(textureMode)) {
//       const StartupCheck check = step.run(session);
//       if (!check.ok && check.fatal) return check.exitCode;
//   }
//
// The session owns the scene data once loadModels has made it (take it with
// std::move). GUI-free; GUI thread only (the loaders log through Qt's handler).
#pragma once

#include "exchange/PluginSharedDataZBrush.h"
#include "exchange/PluginViewportParams.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// Exit codes of a run that ends before the window exists.
constexpr int kExitStartupFailed = 1;
constexpr int kExitOpenGLUnsupported = 2;

struct StartupCheck
{
    bool ok = true;
    // A fatal failure ends the run; any other lets the user continue or abort.
    bool fatal = false;
    QString text;
    QString detail;
    int exitCode = kExitStartupFailed;

    static StartupCheck passed() { return StartupCheck(); }
    static StartupCheck failed(const QString& text, const QString& detail, bool fatal);
};

struct HostSession
{
    QString applicationFolder;
    QString exchangeFolder;
    PluginViewportParams viewportParams;
    QStringList subtoolFiles;
    QVector<bool> textureFlags;
    std::unique_ptr<VelmPlugin::PluginSharedDataZBrush> data;
};

struct StartupStep
{
    // The splash text shown before the step; empty for a step that follows another
    // under the same text.
    QString splashMessage;
    std::function<StartupCheck(HostSession&)> run;
};

// The steps after the OpenGL check, in order: TempDirPath.txt, the exchange folder,
// params.txt, subtools.txt, the two GoZ files, loading the meshes, the textures and the
// modules' needs (in texture mode: a scan texture and a base mesh with UVs).
QVector<StartupStep> startupSteps(bool textureMode);

// A mode argument of exactly "texture" starts texture mode; anything else zuve mode.
bool isTextureModeArgument(const QStringList& arguments);

// OpenGL 2.1 or newer passes (exit code 2 otherwise). A context that could not be
// created is reported as such, not by the version of the format it asked for.
StartupCheck checkOpenGL(bool contextCreated, int major, int minor);

// The individual steps, for callers that need one of them alone.
StartupCheck checkTempDirPath(HostSession& session);
StartupCheck checkExchangeFolder(HostSession& session);
StartupCheck checkViewportParams(HostSession& session);
StartupCheck checkSubtools(HostSession& session);
StartupCheck checkMeshFiles(HostSession& session);
StartupCheck loadModels(HostSession& session);
// Names every texture that was asked for and not loaded (both when both failed).
StartupCheck checkTextures(HostSession& session);
StartupCheck checkTextureModeInput(HostSession& session);
