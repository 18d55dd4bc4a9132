/*
 * Runs the start-up of one host session as a chain of small checks that pass their results along
 * in the HostSession. Each check reads what earlier ones stored: the folders lead to the subtool
 * stems, the stems to the mesh files, and the loaded scene to the texture checks. The order in
 * startupSteps is therefore a requirement. A failure comes back as a StartupCheck with a headline,
 * a detail and a fatal flag, and the caller decides whether to go on.
 */
#include "exchange/HostStartup.h"

#include "exchange/ExchangeFiles.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

StartupCheck StartupCheck::failed(const QString& text, const QString& detail, bool fatal)
{
    StartupCheck check;
    check.ok = false;
    check.fatal = fatal;
    check.text = text;
    check.detail = detail;
    return check;
}

namespace {

const QString kCannotOpenFile = QStringLiteral("Cannot open file:");

// The detail of a reader: empty when it succeeded.
StartupCheck readerCheck(const QString& detail, bool fatal)
{
    // The readers answer with text, not a bool: an empty detail means success, anything else
    // becomes the message's detail.
    return detail.isEmpty() ? StartupCheck::passed() : StartupCheck::failed(kCannotOpenFile, detail, fatal);
}

QString textureFileOf(const QString& subtoolFile)
{
    // Must match the pattern in PluginSharedDataZBrush::loadTextures, or a failure would name
    // another file than the one tried. A stem "dir/Tool" gives "dir/Tool_TXTR.tif".
    return QStringLiteral("%1_TXTR.tif").arg(subtoolFile);
}

// The box text of a texture that was asked for and is not loaded; empty when loaded.
QString textureFailure(const QString& subtoolFile, const QImage& image)
{
    // The image alone decides whether there was a failure; the disk is consulted afterwards, only
    // to choose between the two messages.
    if (!image.isNull())
        return QString();
    return QFileInfo::exists(textureFileOf(subtoolFile))
               ? QStringLiteral("Texture file is corrupted or could not be read:")
               : QStringLiteral("Cannot find texture file:");
}

// Stands in as the last step outside texture mode, so the step list has the same length and splash
// texts in both modes.
StartupCheck nothingToCheck(HostSession&)
{
    return StartupCheck::passed();
}

} // namespace

bool isTextureModeArgument(const QStringList& arguments)
{
    // Entry 0 is the program itself, so the mode is entry 1; the size test keeps that index valid.
    // The comparison is case-sensitive.
    return arguments.size() > 1 && arguments[1] == QLatin1String("texture");
}

// Versions compare by major first: 1.5 and 2.0 fail, 2.1 and 3.0 pass.
StartupCheck checkOpenGL(bool contextCreated, int major, int minor)
{
    StartupCheck check;
    if (!contextCreated) {
        check = StartupCheck::failed(QStringLiteral("Cannot create an OpenGL context"),
                                     QStringLiteral("OpenGL 2.1 or higher is required to run Orlim.\n"
                                                    "No OpenGL context could be created."),
                                     true);
    } else if (major < 2 || (major == 2 && minor <= 0)) {
        check = StartupCheck::failed(QStringLiteral("Unsupported OpenGL version"),
                                     QStringLiteral("OpenGL 2.1 or higher is required to run Orlim.\n"
                                                    "Current version: %1.%2")
                                         .arg(major)
                                         .arg(minor),
                                     true);
    }
    // Set after the branches because failed() leaves the general start-up code in place. A passing
    // check carries it too, which is harmless as long as callers read exitCode only on failure.
    check.exitCode = kExitOpenGLUnsupported;
    return check;
}

StartupCheck checkTempDirPath(HostSession& session)
{
    qInfo().noquote() << QStringLiteral("Current dir: ") + session.applicationFolder;
    // The default goes in before the file is read, because a failure here is not fatal: after
    // "Continue" the next step checks whichever folder the session then holds.
    session.exchangeFolder = defaultExchangeFolder();
    QString text;
    const QString detail = readTempDirPath(session.exchangeFolder, session.applicationFolder, &text);
    return detail.isEmpty() ? StartupCheck::passed() : StartupCheck::failed(text, detail, false);
}

StartupCheck checkExchangeFolder(HostSession& session)
{
    // Fatal, since the subtool list is read with this folder and the run has no other source for
    // its meshes.
    if (!QDir(session.exchangeFolder).exists())
        return StartupCheck::failed(QStringLiteral("Target directory does not exist:"), session.exchangeFolder, true);
    qInfo().noquote() << QStringLiteral("Files dir:") + session.exchangeFolder;
    return StartupCheck::passed();
}

StartupCheck checkViewportParams(HostSession& session)
{
    // Defaults are set first because the run may continue after a failed read.
    session.viewportParams.setDefault();
    return readerCheck(readViewportParams(session.viewportParams, session.applicationFolder), false);
}

StartupCheck checkSubtools(HostSession& session)
{
    // Fills the stems and texture flags by which later steps find their files. Index 0 is the base
    // mesh, index 1 the scan.
    return readerCheck(
        readSubtools(session.subtoolFiles, session.textureFlags, session.applicationFolder, session.exchangeFolder),
        true);
}

StartupCheck checkMeshFiles(HostSession& session)
{
    // value() gives an empty stem for a short list where operator[] would be out of range. Testing
    // existence before loading lets a missing file be reported as missing, not as corrupted.
    const QFileInfo base(session.subtoolFiles.value(0) + QStringLiteral(".GoZ"));
    const QFileInfo scan(session.subtoolFiles.value(1) + QStringLiteral(".GoZ"));
    QString missing;
    if (!base.exists())
        missing = base.absoluteFilePath();
    if (!scan.exists())
        missing = scan.absoluteFilePath();
    if (missing.isEmpty())
        return StartupCheck::passed();
    return StartupCheck::failed(QStringLiteral("Cannot find mesh file:"), missing, true);
}

StartupCheck loadModels(HostSession& session)
{
    // The constructor does all the loading and reports through error codes, so the scene object
    // exists even when a mesh failed.
    session.data = std::make_unique<VelmPlugin::PluginSharedDataZBrush>(
        session.subtoolFiles.value(0), session.subtoolFiles.value(1), session.textureFlags);
    const int code = session.data->meshErrorCode();
    if (code == 0)
        return StartupCheck::passed();
    // Bit 1 stands for the base mesh, bit 2 for the scan. Code 2 picks index 1; codes 1 and 3 pick
    // index 0, so when both failed the base mesh is named.
    const int failed = (code & 1) ? 0 : 1;
    const QFileInfo file(session.subtoolFiles.value(failed) + QStringLiteral(".GoZ"));
    return StartupCheck::failed(QStringLiteral("Mesh file is corrupted or could not be read:"),
                                file.canonicalFilePath(), true);
}

StartupCheck checkTextures(HostSession& session)
{
    QStringList texts;
    QStringList files;
    // Needs the scene made by loadModels. The images are in the same order as the flags and stems,
    // so one index serves all three.
    const QImage images[2] = {session.data->basemeshTexture(), session.data->scanTexture()};
    for (int i = 0; i < 2; ++i) {
        if (!session.textureFlags.value(i, false))
            continue;
        const QString text = textureFailure(session.subtoolFiles.value(i), images[i]);
        if (text.isEmpty())
            continue;
        // The two lists grow together, which keeps texts[n] paired with files[n] even when only
        // the scan's texture failed.
        texts.append(text);
        files.append(textureFileOf(session.subtoolFiles.value(i)));
    }
    if (texts.isEmpty())
        return StartupCheck::passed();
    // The first failure is the box's text; a second one is named in the detail.
    QString detail = files[0];
    if (texts.size() > 1)
        detail += QStringLiteral("\n\n") + texts[1] + QStringLiteral("\n") + files[1];
    return StartupCheck::failed(texts[0], detail, false);
}

StartupCheck checkTextureModeInput(HostSession& session)
{
    if (session.data->scanTexture().isNull())
        return StartupCheck::failed(QStringLiteral("There is no loaded source texture for transferring!"),
                                    QStringLiteral("Check if a texture is loaded and enabled for the second subtool."),
                                    true);
    // geometry(0) can be used without a null test only because loadModels ends the run when the
    // base mesh did not load.
    if (session.data->geometry(0)->texCoords.isEmpty())
        return StartupCheck::failed(QStringLiteral("Target model does not contain texture coordinates!"),
                                    QStringLiteral("Please check UV map for specified model."), true);
    return StartupCheck::passed();
}

QVector<StartupStep> startupSteps(bool textureMode)
{
    QVector<StartupStep> steps = {
        {QStringLiteral(" Getting paths"), checkTempDirPath},
        {QString(), checkExchangeFolder},
        {QStringLiteral(" Loading viewport parameters"), checkViewportParams},
        {QStringLiteral(" Getting model filenames"), checkSubtools},
        {QStringLiteral(" Checking model files"), checkMeshFiles},
        {QStringLiteral(" Loading models"), loadModels},
        {QStringLiteral(" Loading textures"), checkTextures},
    };
    // Only this last step depends on the mode, and it comes after loadModels because
    // checkTextureModeInput reads session.data.
    steps.append({QStringLiteral(" Modules initialization"), textureMode ? checkTextureModeInput : nothingToCheck});
    return steps;
}
