#pragma once
// A line edit for an integer, used inside the labelled integer slider. The value
// lives in a member and the text is a view of it: typed text is parsed when
// editing finishes, clamped to the range (or refused, restoring the stored value's
// text), and valueChanged is emitted only when the stored value really changes.
// setValue itself does not clamp: a caller may store a value outside the range.
// Return, Enter and Escape all commit (they move the focus to the window). The
// wheel steps the value only while the edit has the focus.
//
// GUI thread only.

#include <QLineEdit>

namespace Velm {

class VEditInt : public QLineEdit
{
    Q_OBJECT

public:
    explicit VEditInt(QWidget* parent = nullptr);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    // No check and no re-clamping of the stored value.
    void setRange(int minimum, int maximum);
    // The other bound follows when it would cross this one.
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setSingleStep(int step) { m_singleStep = step; }

    QSize sizeHint() const override { return QSize(60, 20); }

public slots:
    void setValue(int value);
    void onEditingFinish();

signals:
    void valueChanged(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int clamped(int value) const;

    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_singleStep = 1;
};

} // namespace Velm
