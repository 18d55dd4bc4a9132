// Test entry point for code that needs a widget application and OpenGL contexts.
// Every window shares its GL context, as in the application itself.
#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#if __has_include(<QX11Info>)
#include <QX11Info>
#endif

#include <dlfcn.h>
#include <link.h>

namespace {

// Keeps a loaded shared object in memory until the process ends. Closing the display
// unloads the GL driver's libraries; a leak one of them made would then be reported from
// an unknown module, which no suppression by library name can match.
int keepLoaded(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// A run asked to show translucent windows (ORLIM_COMPOSITOR=1) waits until the
// compositing manager that starts beside it has taken the display, before any test
// builds a window: the menu dialogs ask once per process whether windows can be
// translucent.
void waitForAskedCompositor()
{
#if __has_include(<QX11Info>)
    if (qEnvironmentVariable("ORLIM_COMPOSITOR") != QLatin1String("1") || !QX11Info::isPlatformX11())
        return;
    const QDeadlineTimer deadline(10000);
    while (!QX11Info::isCompositingManagerRunning() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(); // the display's notice of the new owner
        QThread::msleep(5);
    }
#endif
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    waitForAskedCompositor();
    const int result = RUN_ALL_TESTS();
    // The pool's idle threads would otherwise end in the static destructors at exit,
    // while the leak check already walks the threads' stacks.
    QThreadPool::globalInstance()->waitForDone();
    dl_iterate_phdr(keepLoaded, nullptr);
    return result;
}
