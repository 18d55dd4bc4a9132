/*
 * Checks log output at two levels: writeLogLine writes each message type straight to a temporary
 * file, then messageHandler is installed in Qt and what real logging calls print is read back from
 * a redirected standard output.
 */
#include "services/process/MessageHandler.h"

#include <QByteArray>
#include <QDebug>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray contentOf(std::FILE* stream)
{
    std::fflush(stream);
    // Writing left the position at the end, where a read would return nothing.
    std::rewind(stream);
    QByteArray bytes;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.append(buffer, int(n));
    return bytes;
}

TEST(MessageHandlerTest, WritesBareLinesAndDropsDebug)
{
    const struct
    {
        QtMsgType type;
        const char* expected;
    } cases[] = {
        {QtDebugMsg, ""},
        {QtInfoMsg, "message text\n"},
        {QtWarningMsg, "message text\n"},
        {QtCriticalMsg, "message text\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        writeLogLine(stream, c.type, QStringLiteral("message text"));
        EXPECT_EQ(contentOf(stream), QByteArray(c.expected));
        std::fclose(stream);
    }
}

TEST(MessageHandlerTest, InstalledHandlerReachesStandardOutput)
{
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // Text already buffered would otherwise land in the capture file and break the comparison.
    std::fflush(stdout);
    const int savedStdout = dup(fileno(stdout));
    ASSERT_GE(dup2(fileno(capture), fileno(stdout)), 0);

    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    qDebug() << "hidden";
    qInfo() << "first";
    qWarning("second %d", 2);
    qCritical().noquote() << "third";
    qInstallMessageHandler(previous);

    // Has to come before the descriptor is put back, or lines still buffered would go to the real
    // output instead of the capture.
    std::fflush(stdout);
    dup2(savedStdout, fileno(stdout));
    close(savedStdout);
    EXPECT_EQ(contentOf(capture), QByteArray("first\nsecond 2\nthird\n"));
    std::fclose(capture);
}

} // namespace
