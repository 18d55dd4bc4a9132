/*
 * Runs clearUnusedFiles on real temporary folders and compares what is left with a table of
 * expected names. Each case fills an exchange folder with files, directories and links, while a
 * second folder outside it holds the link targets and must come through unchanged. The table fixes
 * two outcomes: stale mesh and texture files go, or one foreign entry makes the cleaning keep
 * everything. A second test covers a folder that does not exist and an empty folder text.
 */
#include "exchange/ExchangeFolderCleaning.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A link inside the exchange folder: its name there, and the target below the outside folder.
struct Link
{
    QString name;
    QString target;
};

struct CleaningCase
{
    const char* label;
    QStringList files;
    QStringList directories;
    QVector<Link> links;
    // Names without a suffix, in an order that matters: only the first two protect their files.
    QStringList subtools;
    QStringList remaining; // entries of the exchange folder after the cleaning
    // True if at least one foreign entry must be reported; the remaining list then names every
    // entry the case created.
    bool foreign;
};

void touch(const QString& path)
{
    // A failed ASSERT_TRUE returns from this helper only, so the caller runs on with the failure
    // recorded. The data is flushed when the QFile goes out of scope.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("data");
}

QStringList entriesOf(const QString& folder)
{
    // Without Hidden the dot files would be left out, and without System a dangling link would be,
    // so a link that wrongly stayed would go unnoticed.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    return names;
}

// Everything below a folder, with sizes, to prove that nothing outside was touched.
QStringList snapshot(const QString& folder)
{
    QStringList all;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        all.append(it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size()));
    }
    // The iterator promises no order, so the lines are sorted to make two snapshots comparable.
    std::sort(all.begin(), all.end());
    return all;
}

TEST(ExchangeFolderCleaningTest, RemovesOnlyStaleMeshAndTextureFiles)
{
    // Case is ignored in name and suffix: body_TXTR.TIF stays for Body. Body_1.GoZ and
    // Scan_TXTR.png.tif only resemble the kept names and go.
    const QStringList bodyScan = {"Body", "Scan"};
    // A left-over save file is a dot, a mesh name, ".saving-" and two numbers joined by a dash, as
    // in .Old.goz.saving-12-7. A variant without the numbers, with text after them or with a .txt
    // name inside stays, yet does not count as foreign. Head1.GoZ is there because "Head(1)" read
    // as a regular expression would match it and miss Head(1).GoZ.
    const CleaningCase cases[] = {
        {"stale files of other subtools go",
         {"Body.GoZ", "body_TXTR.TIF", "Scan.goz", "Old.GoZ", "Body_1.GoZ", "Scan_TXTR.png.tif"},
         {},
         {},
         bodyScan,
         {"Body.GoZ", "Scan.goz", "body_TXTR.TIF"},
         false},
        {"a foreign file stops everything", {"Old.GoZ", "notes.txt"}, {}, {}, bodyScan, {"Old.GoZ", "notes.txt"}, true},
        {"a file without suffix is foreign", {"Old.GoZ", "README"}, {}, {}, bodyScan, {"Old.GoZ", "README"}, true},
        {"a directory stops everything", {"Old.GoZ"}, {"Old.tif"}, {}, bodyScan, {"Old.GoZ", "Old.tif"}, true},
        {"hidden entries are ignored", {"Old.GoZ", ".marker"}, {}, {}, bodyScan, {".marker"}, false},
        {"save files left by a killed save go, other hidden entries stay",
         {"Body.GoZ", ".Body.GoZ.saving-1733-0", ".Old.goz.saving-12-7", ".marker", ".Body.GoZ.saving-",
          ".notes.txt.saving-1-2", ".Body.GoZ.saving-1-2.bak"},
         {},
         {},
         bodyScan,
         {"Body.GoZ", ".Body.GoZ.saving-", ".Body.GoZ.saving-1-2.bak", ".marker", ".notes.txt.saving-1-2"},
         false},
        {"a foreign file keeps the left-over save files too",
         {"notes.txt", ".Old.GoZ.saving-1-2"},
         {},
         {},
         bodyScan,
         {".Old.GoZ.saving-1-2", "notes.txt"},
         true},
        {"names are matched literally",
         {"Head(1).GoZ", "Head1.GoZ", "Scan.GoZ"},
         {},
         {},
         {"Head(1)", "Scan"},
         {"Head(1).GoZ", "Scan.GoZ"},
         false},
        {"only the first two subtools are kept",
         {"Body.GoZ", "Scan.GoZ", "Extra.GoZ"},
         {},
         {},
         {"Body", "Scan", "Extra"},
         {"Body.GoZ", "Scan.GoZ"},
         false},
        {"a stale link goes, its target stays",
         {"Body.GoZ"},
         {},
         {{"Old.GoZ", "precious.GoZ"}},
         bodyScan,
         {"Body.GoZ"},
         false},
        {"a link to a directory named like a mesh goes as a link",
         {},
         {},
         {{"Old.GoZ", "folder"}},
         bodyScan,
         {},
         false},
        {"a dangling link goes", {"Scan.GoZ"}, {}, {{"Stale.tif", "missing.tif"}}, bodyScan, {"Scan.GoZ"}, false},
        {"a link with another name is foreign",
         {"Old.GoZ"},
         {},
         {{"docs", "folder"}},
         bodyScan,
         {"Old.GoZ", "docs"},
         true},
        {"the current mesh may be a link", {}, {}, {{"Body.GoZ", "precious.GoZ"}}, bodyScan, {"Body.GoZ"}, false},
    };
    for (const CleaningCase& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir exchange;
        QTemporaryDir outside;
        touch(outside.path() + "/precious.GoZ");
        ASSERT_TRUE(QDir(outside.path()).mkdir("folder"));
        // A removal that went through the link to the folder would show up as this file missing
        // from the second snapshot.
        touch(outside.path() + "/folder/inner.GoZ");
        const QStringList outsideBefore = snapshot(outside.path());

        for (const QString& name : c.files)
            touch(exchange.path() + "/" + name);
        for (const QString& name : c.directories)
            ASSERT_TRUE(QDir(exchange.path()).mkdir(name));
        // The target comes first and the link's own name second. Nothing creates missing.tif, so
        // the link to it dangles.
        for (const Link& link : c.links)
            ASSERT_TRUE(QFile::link(outside.path() + "/" + link.target, exchange.path() + "/" + link.name));
        QStringList subtoolFiles;
        for (const QString& name : c.subtools)
            subtoolFiles.append(exchange.path() + "/" + name);

        const ExchangeCleaningResult result = clearUnusedFiles(exchange.path() + "/", subtoolFiles);
        EXPECT_TRUE(result.folderExists);
        EXPECT_EQ(!result.foreignEntries.isEmpty(), c.foreign);
        EXPECT_TRUE(result.failed.isEmpty());
        QStringList expected = c.remaining;
        // Both this sort and QDir::Name compare with case, so capitals come first: Body.GoZ,
        // Scan.goz, body_TXTR.TIF.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entriesOf(exchange.path()), expected);
        EXPECT_EQ(snapshot(outside.path()), outsideBefore);
    }
}

TEST(ExchangeFolderCleaningTest, MissingOrEmptyFolderRemovesNothing)
{
    QTemporaryDir dir;
    EXPECT_FALSE(clearUnusedFiles(dir.path() + "/absent/", {"a", "b"}).folderExists);
    // An empty folder text would be the working directory.
    touch(dir.path() + "/Old.GoZ");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const ExchangeCleaningResult result = clearUnusedFiles(QString(), {"Body", "Scan"});
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before the temporary folder is deleted.
    QDir::setCurrent(previous);
    EXPECT_FALSE(result.folderExists);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/Old.GoZ"));
}

} // namespace
