#pragma once
// The three events that carry a progress report from any thread to the
// process-wide ProgressNotifier. The notify functions allocate them and Qt's
// event queue owns and deletes them after delivery. Each carries its own copy
// of the text so that a report never refers to the caller's memory.

#include <QEvent>
#include <QString>

class ProgressRangeChangedEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);

    ProgressRangeChangedEvent(int minimum, int maximum, const QString& text)
        : QEvent(kType), minimum(minimum), maximum(maximum), text(text)
    {}

    int minimum;
    int maximum;
    QString text;
};

class ProgressValueChangedEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 2);

    ProgressValueChangedEvent(int value, const QString& text) : QEvent(kType), value(value), text(text) {}

    int value;
    QString text;
};

class ProgressFinishedEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 3);

    ProgressFinishedEvent() : QEvent(kType) {}
};
