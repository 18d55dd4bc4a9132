#pragma once
// One row of the error bar: the 16x16 error icon and a word-wrapped text; created
// hidden.
//
// GUI thread only.

#include <QFrame>

class QLabel;

namespace VelmPlugin {

class ErrorFrame : public QFrame
{
    Q_OBJECT

public:
    explicit ErrorFrame(const QString& text, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_textLabel; }

private:
    QLabel* m_textLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
};

} // namespace VelmPlugin
