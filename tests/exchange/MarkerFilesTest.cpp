/*
 * Checks how the marker files import and lock are created and removed, using real files and links
 * in temporary folders. The fixture swaps Qt's message handler for the length of each test, so
 * that warnings land in g_warnings and can be counted. Where a marker is a link, neither creation
 * nor removal may affect its target.
 */
#include "exchange/MarkerFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Global because a Qt message handler is a plain function with no context of its own.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
}

class MarkerFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_warnings.clear();
        // The handler in use before is kept for TearDown; without putting it back, later tests'
        // messages would still end up here.
        m_previous = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

    QString path(const char* name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(MarkerFilesTest, ImportIsCreatedEmptyAndExistingOneIsKept)
{
    ASSERT_TRUE(createImportFile(m_dir.path()));
    EXPECT_TRUE(QFileInfo(path("import")).isFile());
    EXPECT_EQ(QFileInfo(path("import")).size(), 0);

    QFile existing(path("import"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("host data");
    existing.close();
    EXPECT_TRUE(createImportFile(m_dir.path()));
    // The 9 bytes of "host data"; truncating the existing file would have left 0.
    EXPECT_EQ(QFileInfo(path("import")).size(), 9);
    EXPECT_TRUE(g_warnings.isEmpty());
}

TEST_F(MarkerFilesTest, ImportOverADanglingLinkIsCreatedBesideTheExecutable)
{
    QTemporaryDir outside;
    const QString target = outside.path() + "/elsewhere";
    // An existence check follows the link and finds nothing, while a plain open for writing would
    // create the target in the outside folder.
    ASSERT_TRUE(QFile::link(target, path("import")));
    ASSERT_TRUE(createImportFile(m_dir.path()));
    EXPECT_FALSE(QFileInfo(path("import")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("import")).isFile());
    EXPECT_FALSE(QFileInfo::exists(target)) << "nothing is created outside the application folder";
}

TEST_F(MarkerFilesTest, FailureToCreateImportIsReportedAndWarned)
{
    EXPECT_FALSE(createImportFile(path("no/such/folder")));
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].startsWith("Cannot create file"));
}

TEST_F(MarkerFilesTest, RemovingMarkersLeavesOtherFiles)
{
    // The name "locked" begins with "lock", so a removal by prefix would be noticed.
    for (const char* name : {"lock", "import", "locked"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(removeLockFile(m_dir.path()));
    EXPECT_TRUE(removeImportFile(m_dir.path()));
    EXPECT_FALSE(QFileInfo::exists(path("lock")));
    EXPECT_FALSE(QFileInfo::exists(path("import")));
    EXPECT_TRUE(QFileInfo::exists(path("locked")));
    // Absent markers are the wanted state already.
    EXPECT_TRUE(removeLockFile(m_dir.path()));
    EXPECT_TRUE(removeImportFile(m_dir.path()));
}

TEST_F(MarkerFilesTest, MarkerThatIsALinkIsRemovedWithoutItsTarget)
{
    QTemporaryDir outside;
    const QString target = outside.path() + "/precious";
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(target, path("lock")));
    ASSERT_TRUE(QFile::link(outside.path() + "/missing", path("import")));

    EXPECT_TRUE(removeLockFile(m_dir.path()));
    EXPECT_TRUE(removeImportFile(m_dir.path()));
    // isSymLink looks at the link itself. An existence check would be false for the dangling
    // import even if the link were still there.
    EXPECT_FALSE(QFileInfo(path("lock")).isSymLink());
    EXPECT_FALSE(QFileInfo(path("import")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

} // namespace
