#pragma once
// The status line of the main window: a label above a thin progress bar. It
// follows the process-wide ProgressNotifier (connected at construction, which
// creates the notifier on the constructing thread - the GUI thread), so progress
// reported from any thread shows here. While idle (progress range 0 to 1) it shows
// the status tip of the widget under the mouse: install it as event filter on the
// window; a running range with a maximum above 1 takes precedence over tips until
// the computation reports it finished.
//
// Reports may come many times a second (a projection's tiles, a fit's stages); each one
// shown repaints the whole window, which a software renderer composes anew with the 3D
// views, and a GUI thread busy with that answers a click late. So the line takes every
// report at once (text() and the bar's value follow it) but paints at most once every
// kRepaintSpacingMilliseconds, and never inside the report: a report is painted with
// the next pass of the event loop, or, within the spacing of the last paint, with
// whatever came after it once the spacing has passed.
//
// GUI thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace VelmPlugin {

constexpr int kRepaintSpacingMilliseconds = 200;

class PluginStatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit PluginStatusBar(QWidget* parent = nullptr);

    QString text() const;
    QProgressBar* progressBar() const { return m_progress; }
    // Sets only the progress range; nothing in the application calls it.
    void setProgressRange(int minimum, int maximum);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onRangeChange(QString text, int minValue, int maxValue);
    void onValueChange(QString text, int value);
    void onFinish();
    // Shows a text directly; nothing in the application connects it.
    void onStatusChange(QString text);

private:
    // Applies a report's change with the painting held back, and lets it be painted with
    // the next pass, or once the spacing since the last paint has passed.
    void takeReport(const std::function<void()>& change);

    QProgressBar* m_progress = nullptr;
    QLabel* m_label = nullptr;
    QElapsedTimer m_paintedAt;
    QTimer m_heldRepaint;
};

} // namespace VelmPlugin
