#pragma once
// Records what reaches the process-wide progress notifier, for the tests of
// the wrapping's progress callbacks. Lives on the test's main thread, where
// the notifier delivers its signals.

#include "services/progress/ProgressNotifier.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QVector>

struct ProgressRecord
{
    enum Kind
    {
        Range,
        Value,
        Finished
    } kind;
    QString text;
    int a = 0; // minimum or value
    int b = 0; // maximum
};

class ProgressRecorder
{
public:
    ProgressRecorder()
    {
        ProgressNotifier* notifier = ProgressNotifier::instance();
        connections << QObject::connect(notifier, &ProgressNotifier::rangeChanged,
                                        [this](QString text, int minimum, int maximum) {
                                            records.append({ProgressRecord::Range, text, minimum, maximum});
                                        });
        connections << QObject::connect(notifier, &ProgressNotifier::valueChanged, [this](QString text, int value) {
            records.append({ProgressRecord::Value, text, value, 0});
        });
        connections << QObject::connect(notifier, &ProgressNotifier::finished, [this] {
            records.append({ProgressRecord::Finished, QString(), 0, 0});
        });
    }
    ~ProgressRecorder()
    {
        for (const QMetaObject::Connection& c : connections)
            QObject::disconnect(c);
    }

    // Everything delivered so far.
    const QVector<ProgressRecord>& all()
    {
        QCoreApplication::processEvents();
        return records;
    }
    QVector<int> values()
    {
        QVector<int> result;
        for (const ProgressRecord& r : all())
            if (r.kind == ProgressRecord::Value)
                result.append(r.a);
        return result;
    }

private:
    QVector<ProgressRecord> records;
    QVector<QMetaObject::Connection> connections;
};
