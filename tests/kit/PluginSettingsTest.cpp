#include "kit/PluginSettings.h"

#include "services/files/SettingsFileFormat.h"
#include "tests/support/SettingsFileDamage.h"

#include "tests/support/WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace VelmPlugin;

namespace {

TEST(InstallationHash, SeparatesFoldersAndIsStable)
{
    const QString a = installationHash("/opt/orlim");
    const QString b = installationHash("/home/user/orlim");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, installationHash("/opt/orlim"));
    bool ok = false;
    a.toUInt(&ok, 10);
    EXPECT_TRUE(ok);
    EXPECT_EQ(a, QString::number(qHash(QString("/opt/orlim"), 10479u)));
}

TEST(InstallationStore, IsAnIniFileNamedAfterTheHashInTheNativeStore)
{
    kittest::IsolatedSettings isolated;
    {
        QSettings native;
        writeStartKeys(native, "/tmp/exchange");
    }
    QSettings native;
    EXPECT_EQ(native.value("defaultFilesPath").toString(), QString("/tmp/exchange"));
    const QString hash = native.value("appHashPath").toString();
    EXPECT_EQ(hash, installationHash(QCoreApplication::applicationDirPath()));

    std::unique_ptr<QSettings> store = openInstallationSettings();
    EXPECT_EQ(store->format(), settingsIniFormat());
    EXPECT_EQ(QFileInfo(store->fileName()).fileName(), "Orlim" + hash + ".ini");
    EXPECT_EQ(QFileInfo(store->fileName()).dir().dirName(), QString("Pelorin"));
}

TEST(InstallationStore, AHashThatIsNoNumberCannotLeadOutOfTheFolder)
{
    kittest::IsolatedSettings isolated;
    {
        QSettings native;
        native.setValue("appHashPath", "/../../../tmp/elsewhere");
    }
    std::unique_ptr<QSettings> store = openInstallationSettings();
    EXPECT_EQ(QFileInfo(store->fileName()).fileName(), QString("Orlim.ini"));
    EXPECT_EQ(QFileInfo(store->fileName()).absolutePath(), QDir(isolated.path()).absoluteFilePath("Pelorin"));
}

TEST(VisualSettings, DefaultsOnAFreshStoreAndRoundTrip)
{
    kittest::IsolatedSettings isolated;
    std::unique_ptr<QSettings> store = openInstallationSettings();
    const PluginGLVisualParams fresh = readVisualParams(*store);
    EXPECT_FALSE(fresh.wireframeBase());
    EXPECT_FALSE(fresh.wireframeScan());
    EXPECT_TRUE(fresh.textureBase() && fresh.textureScan());
    EXPECT_TRUE(fresh.lightningBase() && fresh.lightningScan());

    PluginGLVisualParams params;
    params.setWireframeBase(true);
    params.setTextureScan(false);
    params.setLightningBase(false);
    writeVisualParams(*store, params);
    store.reset();
    std::unique_ptr<QSettings> reopened = openInstallationSettings();
    EXPECT_EQ(readVisualParams(*reopened), params);
    reopened->beginGroup("viewportVisualSettings");
    EXPECT_EQ(reopened->childKeys().size(), 6);
}

TEST(VisualSettings, DamagedValuesAndFilesGiveTheDefaults)
{
    kittest::IsolatedSettings isolated;
    const QString path = openInstallationSettings()->fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[viewportVisualSettings]\nwireframeBase=banana\ntextureBase=false\n"
                   "lightningScan=0\nwireframeScan=\n");
    }
    std::unique_ptr<QSettings> store = openInstallationSettings();
    const PluginGLVisualParams params = readVisualParams(*store);
    EXPECT_FALSE(params.wireframeBase()); // "banana": default
    EXPECT_FALSE(params.wireframeScan()); // empty: default
    EXPECT_FALSE(params.textureBase());
    EXPECT_FALSE(params.lightningScan());
    EXPECT_TRUE(params.lightningBase());

    // Binary rubbish instead of an INI file.
    store.reset();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray rubbish;
        for (int i = 0; i < 4096; ++i)
            rubbish.append(static_cast<char>((i * 7919) % 256));
        file.write(rubbish);
    }
    std::unique_ptr<QSettings> damaged = openInstallationSettings();
    EXPECT_EQ(readVisualParams(*damaged), readVisualParams(*openInstallationSettings()));
    const PluginGLVisualParams fallback = readVisualParams(*damaged);
    EXPECT_TRUE(fallback.textureBase());
}

// The installation store's file as Qt names it, for the hash of this run.
QString installationStoreFile(const kittest::IsolatedSettings& isolated)
{
    return isolated.path() + "/Pelorin/Orlim" + installationHash(QCoreApplication::applicationDirPath()) + ".ini";
}

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// What a fresh store reads: wireframes off, textures and lighting on.
PluginGLVisualParams storeDefaults()
{
    PluginGLVisualParams params;
    params.setWireframeBase(false);
    params.setWireframeScan(false);
    return params;
}

// Puts text in the installation store's place in a fresh settings folder: the
// store reads as a fresh one, and a write leaves the file as it was.
void expectInstallationStoreRefused(const QByteArray& text)
{
    kittest::IsolatedSettings isolated;
    {
        QSettings native;
        writeStartKeys(native, "/tmp/exchange");
    }
    const QString path = installationStoreFile(isolated);
    writeFile(path, text);
    std::unique_ptr<QSettings> store = openInstallationSettings();
    EXPECT_EQ(readVisualParams(*store), storeDefaults()) << text.toStdString();
    PluginGLVisualParams changed;
    changed.setTextureScan(false);
    writeVisualParams(*store, changed);
    store.reset();
    EXPECT_EQ(readFile(path), text);
}

// Encoded values the settings library decodes with the sizes they declare:
// a list (type 9) of 2^31 - 1 items threw std::bad_alloc and ended the
// program, a polygon (type 0x47) of 2^28 points crashed it, a user type (0x7f)
// may name either.
const char* const kCrashingValues[] = {
    "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)",
    "@Variant(\\0\\0\\0\\x47\\x10\\0\\0\\0)",
    "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3garbage)",
};

TEST(VisualSettings, AStoreThatCouldCrashOrBlockGivesTheDefaultsAndIsLeftAlone)
{
    for (const char* value : kCrashingValues) {
        // Also behind a comment, with every line end: a comment ended by a
        // bare CR once hid the line after it from the check.
        for (const QByteArray& text :
             {"[viewportVisualSettings]\nwireframeBase=true\ntextureBase=false\nwireframeScan=" + QByteArray(value)
                  + "\n",
              "[viewportVisualSettings]\nwireframeBase=true\n[elsewhere]\nx=" + QByteArray(value) + "\n",
              "[viewportVisualSettings]\nwireframeBase=true\n;c\rwireframeScan=" + QByteArray(value) + "\r",
              "[viewportVisualSettings]\r;c\rwireframeBase=true\r;d\rx=" + QByteArray(value) + "\r",
              "[viewportVisualSettings]\n\r;c\n\rwireframeBase=true\n\r;d\n\rx=" + QByteArray(value) + "\n\r",
              "[viewportVisualSettings]\r\n;c\r\nwireframeBase=true\r\n;d\r\nx=" + QByteArray(value) + "\r\n"}) {
            expectInstallationStoreRefused(text);
        }
    }

    // A FIFO in the store's place is not opened: reading it would wait for a
    // writer for ever.
    kittest::IsolatedSettings isolated;
    {
        QSettings native;
        writeStartKeys(native, "/tmp/exchange");
    }
    const QString fifo = installationStoreFile(isolated);
    QDir().mkpath(QFileInfo(fifo).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::unique_ptr<QSettings> store = openInstallationSettings();
    EXPECT_EQ(readVisualParams(*store), storeDefaults());
    writeVisualParams(*store, PluginGLVisualParams());
    store.reset();
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A file that starts with a UTF-8 byte-order mark has its values decoded as
// UTF-8 by Qt, which drops a mark that opens a piece of a value: a marker
// split by one (after a quote or a dropped escape) was a marker to Qt, and a
// crashing list, polygon or map behind it ended every start. Such a store,
// the per-installation one or the native one, leaves the defaults in use and
// its file as it was.
TEST(VisualSettings, AStoreWithAMarkInsideAnEncodedValueGivesTheDefaultsAndIsLeftAlone)
{
    using namespace SettingsFileDamage;
    int files = 0;
    for (const QByteArray& payload : crashingPayloads()) {
        for (const QByteArray& value : markSplitValues(payload)) {
            expectInstallationStoreRefused(
                kMark + "[viewportVisualSettings]\nwireframeBase=true\nwireframeScan=" + value + "\n");

            // The native store with the same value in the installation's hash.
            kittest::IsolatedSettings isolated;
            const QString native = isolated.path() + "/Pelorin/Orlim.conf";
            const QByteArray nativeText = kMark + "[General]\nappHashPath=" + value + "\n";
            writeFile(native, nativeText);
            EXPECT_FALSE(guardNativeSettings()) << value.toStdString();
            EXPECT_EQ(readString(QSettings(), "appHashPath", "none"), QString("none"));
            EXPECT_EQ(readFile(native), nativeText);
            ++files;
        }
    }
    EXPECT_EQ(files, 12);
}

// A store as the earlier version wrote it, with Qt's INI writer, reads back
// the values it holds.
TEST(VisualSettings, AStoreOfTheEarlierVersionReadsBackItsValues)
{
    kittest::IsolatedSettings isolated;
    {
        QSettings native;
        writeStartKeys(native, "/tmp/exchange");
    }
    writeFile(installationStoreFile(isolated), "[viewportVisualSettings]\n"
                                               "lightningBase=true\n"
                                               "lightningScan=false\n"
                                               "textureBase=false\n"
                                               "textureScan=true\n"
                                               "wireframeBase=true\n"
                                               "wireframeScan=false\n");
    PluginGLVisualParams expected;
    expected.setLightningBase(true);
    expected.setLightningScan(false);
    expected.setTextureBase(false);
    expected.setTextureScan(true);
    expected.setWireframeBase(true);
    expected.setWireframeScan(false);
    EXPECT_EQ(readVisualParams(*openInstallationSettings()), expected);
}

TEST(NativeStore, AStoreThatCouldCrashOrBlockIsNotUsedAndLeftAlone)
{
    struct Case
    {
        const char* name;
        const char* file; // below the settings folder
        QByteArray text;  // empty: a FIFO
    };
    const Case cases[] = {
        {"hash as a list", "Pelorin/Orlim.conf", "[General]\nappHashPath=" + QByteArray(kCrashingValues[0]) + "\n"},
        {"polygon elsewhere", "Pelorin/Orlim.conf",
         "[General]\nappHashPath=12\n[x]\ny=" + QByteArray(kCrashingValues[1]) + "\n"},
        {"the organisation's file", "Pelorin.conf", "[General]\nappHashPath=" + QByteArray(kCrashingValues[0]) + "\n"},
        {"a FIFO", "Pelorin/Orlim.conf", QByteArray()},
    };
    for (const Case& c : cases) {
        kittest::IsolatedSettings isolated;
        const QString path = isolated.path() + "/" + c.file;
        if (c.text.isEmpty()) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            writeFile(path, c.text);
        }
        EXPECT_FALSE(guardNativeSettings()) << c.name;
        // The program goes on as on a fresh store, and writes nothing there.
        {
            QSettings native;
            EXPECT_EQ(readString(native, "appHashPath", "none"), QString("none")) << c.name;
            writeStartKeys(native, "/tmp/exchange");
        }
        if (!c.text.isEmpty()) {
            EXPECT_EQ(readFile(path), c.text) << c.name;
        }
        // The installation's own store stays where its hash puts it, which the next run
        // reads, and not in a hashless "Orlim.ini", which no run reads.
        const QString hashed = isolated.path() + "/Pelorin/Orlim"
                               + QString::number(qHash(QCoreApplication::applicationDirPath(), 10479u)) + ".ini";
        std::unique_ptr<QSettings> store = openInstallationSettings();
        EXPECT_EQ(store->fileName().toStdString(), hashed.toStdString()) << c.name;
        PluginGLVisualParams changed = storeDefaults();
        changed.setWireframeScan(true);
        writeVisualParams(*store, changed);
        store.reset();
        EXPECT_EQ(readVisualParams(*openInstallationSettings()), changed) << c.name;
        EXPECT_TRUE(QFile::exists(hashed)) << c.name;
        EXPECT_FALSE(QFile::exists(isolated.path() + "/Pelorin/Orlim.ini")) << c.name;
    }
    // A sound store passes.
    kittest::IsolatedSettings isolated;
    writeFile(isolated.path() + "/Pelorin/Orlim.conf", "[General]\nappHashPath=12\ndefaultFilesPath=/a@b\n");
    EXPECT_TRUE(guardNativeSettings());
    EXPECT_EQ(QSettings().value("appHashPath").toString(), QString("12"));
}

TEST(CheckedReads, NumbersAreClampedAndRubbishFallsBack)
{
    kittest::IsolatedSettings isolated;
    std::unique_ptr<QSettings> store = openInstallationSettings();
    store->setValue("big", 500);
    store->setValue("small", -3);
    store->setValue("word", "abc");
    store->setValue("fine", 42);
    store->setValue("list", QStringList({"a", "b"}));
    struct Case
    {
        const char* key;
        int expected;
    };
    for (const Case& c : {Case{"big", 100}, Case{"small", 0}, Case{"word", 90}, Case{"fine", 42}, Case{"missing", 90},
                          Case{"list", 90}})
        EXPECT_EQ(readInt(*store, c.key, 90, 0, 100), c.expected) << c.key;
    EXPECT_EQ(readString(*store, "missing", "/docs"), QString("/docs"));
}

} // namespace
