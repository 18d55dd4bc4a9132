/*
 * Exercises the plugin's settings from the hash that names an installation's store to the checked
 * reads of damaged values. Start-up keys go into the native store, among them the hash of the
 * application folder, and openInstallationSettings turns that key into the name of an INI file.
 * Visual parameters and single numbers are then written to and read from that store. Each test
 * that touches a store first creates an IsolatedSettings, because QSettings paths affect only
 * objects constructed afterwards.
 */
#include "app/PluginSettings.h"

#include "WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
    // Pins the exact value: the decimal form of qHash with a fixed seed. A change of seed or radix
    // would give an installation another file name and leave its old settings unread.
    EXPECT_EQ(a, QString::number(qHash(QString("/opt/orlim"), 10479u)));
}

TEST(InstallationStore, IsAnIniFileNamedAfterTheHashInTheNativeStore)
{
    kittest::IsolatedSettings isolated;
    {
        // The inner block destroys the writer, which flushes its keys before the second QSettings
        // reads them.
        QSettings native;
        writeStartKeys(native, "/tmp/exchange");
    }
    QSettings native;
    EXPECT_EQ(native.value("defaultFilesPath").toString(), QString("/tmp/exchange"));
    const QString hash = native.value("appHashPath").toString();
    EXPECT_EQ(hash, installationHash(QCoreApplication::applicationDirPath()));

    std::unique_ptr<QSettings> store = openInstallationSettings();
    EXPECT_EQ(store->format(), QSettings::IniFormat);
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
    // The stored text is no number, so it is left out of the name altogether; only the fixed stem
    // and suffix remain, and the file stays in the organisation's folder.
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
    // Destroying the store writes its pending changes, so the next read goes through a newly
    // opened object.
    store.reset();
    std::unique_ptr<QSettings> reopened = openInstallationSettings();
    EXPECT_EQ(readVisualParams(*reopened), params);
    reopened->beginGroup("viewportVisualSettings");
    // Six keys are three switches for the base and three for the scan; childKeys counts only those
    // directly in the group.
    EXPECT_EQ(reopened->childKeys().size(), 6);
}

TEST(VisualSettings, DamagedValuesAndFilesGiveTheDefaults)
{
    kittest::IsolatedSettings isolated;
    const QString path = openInstallationSettings()->fileName();
    // Asking for the file name creates no folder, and QFile does not create parent folders either.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Good values stand beside damaged ones: textureBase=false and lightningScan=0 differ from
        // the default true, so they show that one bad key does not reset its neighbours.
        file.write("[viewportVisualSettings]\nwireframeBase=banana\ntextureBase=false\n"
                   "lightningScan=0\nwireframeScan=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3garbage)\n");
    }
    std::unique_ptr<QSettings> store = openInstallationSettings();
    const PluginGLVisualParams params = readVisualParams(*store);
    EXPECT_FALSE(params.wireframeBase()); // "banana": default
    EXPECT_FALSE(params.wireframeScan()); // unreadable variant: default
    EXPECT_FALSE(params.textureBase());
    EXPECT_FALSE(params.lightningScan());
    EXPECT_TRUE(params.lightningBase());

    // Binary rubbish instead of an INI file.
    store.reset();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 7919 is odd, so each run of 256 steps yields every byte value once, including NUL, line
        // ends and brackets; 4096 bytes hold 16 such runs.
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
    // The arguments after the key are default, lower and upper bound. The default 90 differs from
    // both bounds, so clamping (500 to 100, -3 to 0) can be told from falling back ("abc", a list
    // or a missing key give 90).
    for (const Case& c : {Case{"big", 100}, Case{"small", 0}, Case{"word", 90}, Case{"fine", 42}, Case{"missing", 90},
                          Case{"list", 90}})
        EXPECT_EQ(readInt(*store, c.key, 90, 0, 100), c.expected) << c.key;
    EXPECT_EQ(readString(*store, "missing", "/docs"), QString("/docs"));
}

} // namespace
