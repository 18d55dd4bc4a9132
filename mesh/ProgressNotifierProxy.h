#pragma once
// Forwards the progress of a long operation to the application's progress
// notifier, either directly through its slots or by watching a QFuture<void>
// whose progress it maps into a sub-range of an overall bar while the calling
// thread waits for it in a local event loop. Constructed with reporting off,
// it sends nothing and only waits.
//
// The proxy, its watcher and its loop belong to the thread that created it;
// changeValue() may also be called from other threads (it only forwards). It
// never finishes the progress by itself: whoever started a range calls
// finish().

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <memory>

class ProgressNotifierProxy : public QObject
{
    Q_OBJECT

public:
    explicit ProgressNotifierProxy(bool reportingEnabled, QObject* parent = nullptr);
    ~ProgressNotifierProxy() override;

    // With takeRange the future's progress range replaces the stored one and
    // the sub-range is turned off.
    void setFuture(const QFuture<void>& future, const QString& text, bool takeRange);
    void setSubRange(int from, int to);
    // Returns once the watched future has finished, also when it finished
    // before the call.
    void waitForFinished();

public slots:
    void changeRange(QString text, int min, int max);
    void changeValue(QString text, int value);
    void finish();
    void handleFutureProgressChanged();

private:
    QString m_text;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_from = 0;
    int m_to = 0;
    bool m_subRangeActive = false;
    const bool m_reportingEnabled;
    QFutureWatcher<void> m_watcher;
    std::unique_ptr<QEventLoop> m_loop;
};
