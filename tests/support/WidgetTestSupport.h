#pragma once
// Helpers of the widget-kit tests: a pinned scale factor, the application style
// sheet at that factor, keyboard focus on a shown window, waiting for a
// condition, screenshots (written when ORLIM_SCREENSHOT_DIR names a folder),
// settings stores kept in a temporary folder, the texts a widget shows cut, and
// the pop-up path (translucent or opaque) the test run asked for.

#include "kit/KitResources.h"
#include "kit/PluginMenuDialog.h"
#include "services/files/SettingsFileFormat.h"
#include "services/uiscale/UiScale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <functional>
#include <initializer_list>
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

// The centre of a widget on the screen.
inline QPoint centreOf(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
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

// Points the user-scope settings (Qt's native and INI formats and Orlim's own)
// at a fresh temporary folder, and default-constructed stores at Orlim's
// format, as at the program's start.
class IsolatedSettings
{
public:
    IsolatedSettings()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Pelorin"));
        QCoreApplication::setApplicationName(QStringLiteral("Orlim"));
        for (const QSettings::Format format :
             {QSettings::NativeFormat, QSettings::IniFormat, settingsIniFormat(), settingsConfFormat()})
            QSettings::setPath(format, QSettings::UserScope, m_dir.path());
        QSettings::setDefaultFormat(settingsConfFormat());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The visible texts of `root` that do not fit into their widget, or whose widget
// reaches outside `root`: a button's text (icon buttons aside) needs its advance
// plus two pixels inside the contents, a label's (word-wrapped ones aside) its advance
// (a rich text's laid-out width).
inline QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    auto outside = [root](QWidget* widget) {
        return !root->rect().contains(QRect(widget->mapTo(root, QPoint(0, 0)), widget->size()));
    };
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty() || !button->icon().isNull())
            continue;
        const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
        if (needed > button->contentsRect().width() - 2 || outside(button))
            clipped.append(button->text());
    }
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
            continue;
        int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text())) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setDocumentMargin(0);
            document.setHtml(label->text());
            needed = int(std::ceil(document.idealWidth()));
        }
        if (needed > label->contentsRect().width() || outside(label))
            clipped.append(label->text());
    }
    return clipped;
}

// The main window's default width: it opens at 85 % of the screen's available area.
inline int defaultWindowWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return int((screen ? screen->availableGeometry().width() : 1280) * 0.85);
}

// A page bar made by `makeBar` at each scale factor, in the application's look and
// at the main window's default width: "factor: text" for every text shown cut.
// Saves a screenshot per factor named `name`-<factor>.
inline QStringList clippedBarTexts(const std::function<QWidget*()>& makeBar, const QString& name,
                                   std::initializer_list<double> factors = {1.0, 1.5, 2.0})
{
    QStringList clipped;
    for (double factor : factors) {
        PinnedFactor pinned(factor);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeBar());
        layout->addStretch(1);
        applyApplicationLook(&window);
        window.resize(defaultWindowWidth(), window.sizeHint().height());
        if (!showActive(&window)) {
            clipped.append(QStringLiteral("%1: window not shown").arg(factor));
            continue;
        }
        for (const QString& text : clippedTexts(&window))
            clipped.append(QStringLiteral("%1: %2").arg(factor).arg(text));
        saveShot(&window, QStringLiteral("%1-%2").arg(name).arg(factor));
    }
    return clipped;
}

// What the screen shows in `globalRect` (the window system's picture, translucency
// and all), and the share of its pixels that are nearly black.
inline QImage screenPicture(const QRect& globalRect)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(0, globalRect.x(), globalRect.y(), globalRect.width(), globalRect.height()).toImage();
}

inline double nearlyBlackShare(const QImage& image)
{
    if (image.isNull() || image.width() * image.height() == 0)
        return 1.0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            dark += c.red() < 20 && c.green() < 20 && c.blue() < 20;
        }
    return double(dark) / double(image.width() * image.height());
}

// What the screen shows around `page` and the modal windows in front of it, saved as
// `name`.png when screenshots are asked for.
inline void screenShot(QWidget* page, const QString& name)
{
    const QString dir = qEnvironmentVariable("ORLIM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QRect area = page->frameGeometry();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && (window->isModal() || window->windowType() == Qt::Popup))
            area = area.united(window->frameGeometry());
    screenPicture(area).save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The pop-up path the run asked for: 1 translucent (run-gui-test.sh started a
// compositing manager, ORLIM_COMPOSITOR=1), 0 opaque (it started a display without
// one), -1 when the tests run on a display they were given.
inline int askedTranslucency()
{
    const QString asked = qEnvironmentVariable("ORLIM_COMPOSITOR");
    return asked == QLatin1String("1") ? 1 : asked == QLatin1String("0") ? 0 : -1;
}

// Whether the menu dialogs take the path the run asked for; true when nothing was
// asked. The test program's main has waited for a compositing manager that was asked
// for before any test ran.
inline bool onTheAskedPopupPath()
{
    const int asked = askedTranslucency();
    if (asked < 0)
        return true;
    return VelmPlugin::PluginMenuDialog::translucencyAvailable() == (asked == 1);
}

// A light window for a dialog to open over, so what the dialog paints shows against it.
struct LightBackdrop
{
    QWidget window;
    explicit LightBackdrop(const QRect& geometry)
    {
        window.setStyleSheet(QStringLiteral("background-color: rgb(230,230,230);"));
        window.setGeometry(geometry);
    }
    bool show() { return showActive(&window); }
};

// The window an X server hands a press at `global` to: the one holding the mouse
// (QWidget::grabMouse, or a menu dialog that holds it), else the top-level window
// there in the server's stacking order.
inline QWindow* windowTakingPress(const QPoint& global)
{
    QWidget* top = QWidget::mouseGrabber();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<VelmPlugin::PluginMenuDialog*>(window);
        if (!top && dialog && dialog->holdsMouse())
            top = dialog;
    }
    top = top ? top->window() : QApplication::topLevelAt(global);
    return top ? top->windowHandle() : nullptr;
}

// A left click at a point of the screen as a user makes it: the cursor goes there,
// the press goes to the window the X server would hand it to, and the release to
// the same window while it is still shown (the server's implicit grab), else to the
// window then at that point. Qt's own routing follows (modal windows block others).
inline void clickAt(const QPoint& global)
{
    QCursor::setPos(global);
    QCoreApplication::processEvents();
    QPointer<QWindow> pressed = windowTakingPress(global);
    if (!pressed)
        return;
    QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, pressed->mapFromGlobal(global));
    QWindow* released = pressed && pressed->isVisible() ? pressed.data() : windowTakingPress(global);
    if (released)
        QTest::mouseRelease(released, Qt::LeftButton, Qt::NoModifier, released->mapFromGlobal(global));
}

// Counts the menu dialogs shown while it lives; one beyond `allowed` is rejected as
// soon as its loop runs, so a dialog opened by mistake fails a test instead of hanging it.
class MenuDialogsShown : public QObject
{
public:
    explicit MenuDialogsShown(int allowed) : m_allowed(allowed) { qApp->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous())
            if (auto* dialog = qobject_cast<VelmPlugin::PluginMenuDialog*>(watched))
                if (++m_count > m_allowed)
                    QTimer::singleShot(0, dialog, &QDialog::reject);
        return false;
    }

private:
    int m_allowed;
    int m_count = 0;
};

} // namespace kittest
