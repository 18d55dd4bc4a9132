/*
 * Edits an integer whose stored value is authoritative and whose text is rewritten from it. Typing
 * and the wheel clamp first and then call setValue, the one place that stores and signals; direct
 * callers of setValue bypass the range.
 */
#include "kit/VEditInt.h"

#include "kit/NumericEditKeys.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace Velm {

VEditInt::VEditInt(QWidget* parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::WheelFocus);
    setText(QStringLiteral("0"));
    connect(this, &QLineEdit::editingFinished, this, &VEditInt::onEditingFinish);
}

void VEditInt::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void VEditInt::setMinimum(int minimum)
{
    m_minimum = minimum;
    m_maximum = std::max(m_maximum, minimum);
}

void VEditInt::setMaximum(int maximum)
{
    m_maximum = maximum;
    m_minimum = std::min(m_minimum, maximum);
}

int VEditInt::clamped(int value) const
{
    // Raised to the minimum first, so the maximum wins when the bounds cross.
    return std::min(std::max(value, m_minimum), m_maximum);
}

void VEditInt::setValue(int value)
{
    // Rewrites the text even for an equal value, which is how refused input disappears. A listener
    // that passes the value back stops at the comparison below.
    setText(QString::number(value));
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(m_value);
}

void VEditInt::onEditingFinish()
{
    bool ok = false;
    const int typed = text().trimmed().toInt(&ok, 10);
    // With a range of 0 to 100, "250" becomes 100, while "12x" or a number too large for int
    // restores the stored value, unclamped.
    setValue(ok ? clamped(typed) : m_value);
}

void VEditInt::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    detail::commitOnEditKeys(this, event);
}

void VEditInt::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        QWidget::wheelEvent(event);
        return;
    }
    const int direction = event->angleDelta().y() < 0 ? -1 : 1;
    // Summed in 64 bits so a step near the int limits cannot overflow, then cut to int before the
    // cast. From 95 with step 10 and maximum 100, 105 becomes 100.
    const long long candidate = static_cast<long long>(m_value) + static_cast<long long>(m_singleStep) * direction;
    const int bounded = clamped(static_cast<int>(
        std::clamp<long long>(candidate, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    if (bounded != m_value) {
        setValue(bounded);
        selectAll();
    }
    event->accept();
}

} // namespace Velm
