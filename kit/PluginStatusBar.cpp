/*
 * Shows progress reports and status tips as one line of text over a thin bar. The notifier's
 * signals change the label and bar inside takeReport, which spaces out the repaints: a report that
 * comes too soon after the last one leaves updates disabled until m_heldRepaint fires. The bar's
 * range doubles as the busy state, since eventFilter shows tips only while the maximum is 1 or
 * less.
 */
#include "kit/PluginStatusBar.h"

#include "services/progress/ProgressNotifier.h"
#include "services/uiscale/PluginCursor.h"
#include "services/uiscale/UiScale.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include <functional>

namespace VelmPlugin {

PluginStatusBar::PluginStatusBar(QWidget* parent) : QWidget(parent)
{
    m_progress = new QProgressBar;
    m_progress->setMinimumHeight(dpiScale(5));
    m_progress->setMaximumHeight(dpiScale(5));
    m_progress->setTextVisible(false);
    // The idle range, which onFinish restores.
    m_progress->setRange(0, 1);
    m_label = new QLabel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_progress);
    layout->setContentsMargins(dpiScale(12), dpiScale(0), dpiScale(12), dpiScale(0));
    layout->setSpacing(0);

    setMaximumHeight(dpiScale(30));
    setCursor(pluginCursor(PluginCursorStandard));
    setFocusPolicy(Qt::NoFocus);

    m_heldRepaint.setSingleShot(true);
    // By now the label and bar hold the latest report, so the ones it replaced during the wait are
    // never drawn.
    connect(&m_heldRepaint, &QTimer::timeout, this, [this] {
        setUpdatesEnabled(true);
        m_paintedAt.start();
    });

    ProgressNotifier* notifier = ProgressNotifier::instance();
    connect(notifier, &ProgressNotifier::valueChanged, this, &PluginStatusBar::onValueChange);
    connect(notifier, &ProgressNotifier::rangeChanged, this, &PluginStatusBar::onRangeChange);
    connect(notifier, &ProgressNotifier::finished, this, &PluginStatusBar::onFinish);
}

QString PluginStatusBar::text() const
{
    return m_label->text();
}

void PluginStatusBar::setProgressRange(int minimum, int maximum)
{
    m_progress->setRange(minimum, maximum);
}

void PluginStatusBar::takeReport(const std::function<void()>& change)
{
    // Never drawn at once: QProgressBar repaints at once when its value moves, and a
    // repaint composes the whole window, its 3D views drawn first where they wait to be.
    setUpdatesEnabled(false);
    change();
    // A repaint is already due and will show this change too. Restarting the timer here would let
    // a steady stream of reports put it off again and again.
    if (m_heldRepaint.isActive())
        return;
    // Before the first repaint the full spacing counts as elapsed, so the first report shows
    // without a wait.
    const qint64 since = m_paintedAt.isValid() ? m_paintedAt.elapsed() : kRepaintSpacingMilliseconds;
    if (since >= kRepaintSpacingMilliseconds) {
        // Enabling the updates again asks for a repaint of the line with the next pass.
        setUpdatesEnabled(true);
        m_paintedAt.start();
        return;
    }
    // Waits only for the rest of the spacing: were it 100 ms and the last repaint 30 ms ago, the
    // timer would run for 70 ms.
    m_heldRepaint.start(int(kRepaintSpacingMilliseconds - since));
}

void PluginStatusBar::onRangeChange(QString text, int minValue, int maxValue)
{
    takeReport([&] {
        m_label->setText(text);
        m_progress->setRange(minValue, maxValue);
        m_progress->setValue(0);
    });
}

void PluginStatusBar::onValueChange(QString text, int value)
{
    takeReport([&] {
        m_label->setText(text);
        m_progress->setValue(value);
    });
}

void PluginStatusBar::onFinish()
{
    takeReport([&] {
        m_label->setText(QString());
        m_progress->setValue(0);
        m_progress->setRange(0, 1);
    });
}

void PluginStatusBar::onStatusChange(QString text)
{
    m_label->setText(text);
}

bool PluginStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // During a job with a range such as 0 to 100, tips are dropped so that they do not overwrite
    // its text. The event itself still goes on to the watched object.
    if (event->type() == QEvent::StatusTip && m_progress->maximum() <= 1)
        m_label->setText(static_cast<QStatusTipEvent*>(event)->tip());
    Q_UNUSED(watched);
    return false;
}

} // namespace VelmPlugin
