#pragma once
// Helpers of the widget-kit tests: a pinned scale factor, the application style
// sheet at that factor, keyboard focus on a shown window, waiting for a
// condition, screenshots (written when ORLIM_SCREENSHOT_DIR names a folder) and
// settings stores kept in a temporary folder.

#include "app/KitResources.h"
#include "app/uiscale/UiScale.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace kittest {

class PinnedFactor
{
public:
    explicit PinnedFactor(double factor) { overrideDpiScaleFactor(factor); }
    ~PinnedFactor() { overrideDpiScaleFactor(0.0); }
    PinnedFactor(const PinnedFactor&) = delete;
    PinnedFactor& operator=(const PinnedFactor&) = delete;
};

// The application's look at the pinned factor.
inline void applyApplicationLook(QWidget* widget)
{
    static const bool fonts = VelmPlugin::installApplicationFonts();
    Q_UNUSED(fonts);
    widget->setStyleSheet(dpiScaleStyleSheet(VelmPlugin::applicationStyleSheet()));
}

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return true;
}

// Shows the window and makes it active, so focus changes behave as for a user.
inline bool showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowExposed(window) && waitFor([window] { return QApplication::activeWindow() == window; });
}

inline bool focusOn(QWidget* widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    return waitFor([widget] { return widget->hasFocus(); });
}

inline void saveShot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ORLIM_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// A window with one edit under test and a second edit that holds the focus at first.
template <class Edit>
struct EditWindow
{
    QWidget window;
    Edit* edit = new Edit;
    QLineEdit* other = new QLineEdit;
    EditWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
    }
    bool show() { return showActive(&window) && focusOn(other); }
};

// Points Qt's user-scope settings (native and INI) at a fresh temporary folder.
class IsolatedSettings
{
public:
    IsolatedSettings()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Pelorin"));
        QCoreApplication::setApplicationName(QStringLiteral("Orlim"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace kittest
