/*
 * Edits a decimal number held as a scaled 64-bit integer. Typed text goes through parseFixedPoint,
 * floats through toFixedPoint and wheel steps through integer units; accepted values meet in
 * setScaledValue, which clamps, rewrites the text, stores and signals. The detail functions
 * convert between text, float and integer and share the same count of decimals, so a value must be
 * read with the decimals it was made with.
 */
#include "kit/VEditFloat.h"

#include "kit/NumericEditKeys.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velm {

namespace {

// Keeps signs, spaces and exponents out of both halves of the number; toInt and toLongLong would
// accept a sign, so "1.-5" has to fail here. Empty text passes, which is what lets ".5" go without
// an integer part.
bool isDigits(const QString& text)
{
    for (const QChar c : text) {
        const ushort code = c.unicode();
        const bool ascii = code >= '0' && code <= '9';
        if (!ascii && !(code >= 128 && c.isNumber()))
            return false;
    }
    return true;
}

// Casting a double outside the 64-bit range is undefined behaviour, so both ends are cut off
// before the cast.
std::int64_t saturated(double value)
{
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace

std::int64_t detail::fixedPointScale(int decimals)
{
    return static_cast<std::int64_t>(std::pow(10.0, decimals));
}

bool detail::toFixedPoint(float value, int decimals, std::int64_t* scaled)
{
    // The product is single precision and can overflow to infinity even for a finite value, so the
    // test is made on the product. On failure `scaled` is left untouched, which toScaled and
    // wheelEvent rely on.
    const float product = value * static_cast<float>(fixedPointScale(decimals));
    if (!std::isfinite(product))
        return false;
    // A value that came from a decimal (0.0581 read back from 581 at 4 decimals) lies
    // a rounding error below it in binary; cutting it would lose one unit, so a
    // product within that error of a whole number counts as that number.
    const double exact = static_cast<double>(product);
    const double nearest = std::round(exact);
    // The tolerance is at least 0.001 and grows with the product: 0.002 at 2000. Above 500000 it
    // exceeds one half, so the nearest whole number is taken every time.
    const double tolerance = std::max(1e-3, std::abs(exact) * 1e-6);
    *scaled = saturated(std::abs(exact - nearest) < tolerance ? nearest : exact);
    return true;
}

float detail::fromFixedPoint(std::int64_t scaled, int decimals)
{
    return static_cast<float>(static_cast<double>(scaled) / static_cast<double>(fixedPointScale(decimals)));
}

// Splits the text at the first point and scales the halves separately. "-1.25" at 6 decimals gives
// 1 and "25", so 25 * 10^4 + 1 * 10^6 = 1250000, negated at the end. A second point lands in the
// fraction and is refused there, and "5." is refused for its empty fraction.
bool detail::parseFixedPoint(const QString& input, int decimals, std::int64_t* scaled)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    const int point = text.indexOf(QLatin1Char('.'));
    QString integerPart = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if (point >= 0 && fraction.isEmpty())
        return false;
    if (!isDigits(fraction))
        return false;
    // The sign is kept apart from the digits, since the integer part of "-0.5" is zero and could
    // not carry it.
    bool negative = false;
    if (integerPart.startsWith(QLatin1Char('+')) || integerPart.startsWith(QLatin1Char('-'))) {
        negative = integerPart.at(0) == QLatin1Char('-');
        integerPart.remove(0, 1);
    }
    if (!isDigits(integerPart))
        return false;
    int integerValue = 0;
    if (!integerPart.isEmpty()) {
        bool ok = false;
        // The integer part has to fit an int, so "3000000000" is refused, not clamped.
        integerValue = integerPart.toInt(&ok, 10);
        if (!ok)
            return false;
    }
    const QString cut = fraction.left(decimals);
    long long fractionValue = 0;
    if (!cut.isEmpty()) {
        bool ok = false;
        fractionValue = cut.toLongLong(&ok, 10);
        if (!ok)
            return false;
    }
    double result = std::pow(10.0, decimals - cut.size()) * static_cast<double>(fractionValue)
                    + static_cast<double>(integerValue) * std::pow(10.0, decimals);
    if (negative)
        result = -result;
    *scaled = saturated(std::trunc(result));
    return true;
}

QString detail::formatFixedPoint(std::int64_t scaled, int decimals)
{
    // The magnitude as unsigned, so the most negative value has one too.
    const std::uint64_t magnitude =
        scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    // Padding to one digit more than the decimals leaves a zero before the point: 500 at 6
    // decimals becomes "0000500", then "0.000500" and finally "0.0005".
    QString digits = QString::number(magnitude).rightJustified(decimals + 1, QLatin1Char('0'));
    if (decimals > 0)
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    if (scaled < 0)
        digits.prepend(QLatin1Char('-'));
    // Zeros are dropped only behind a point; with 0 decimals "100" must stay "100".
    if (digits.contains(QLatin1Char('.'))) {
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    return digits;
}

VEditFloat::VEditFloat(QWidget* parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::WheelFocus);
    setText(QStringLiteral("0"));
    connect(this, &QLineEdit::editingFinished, this, &VEditFloat::onEditingFinish);
}

float VEditFloat::value() const
{
    // A float holds about seven significant digits, so a large value is rounded here;
    // scaledValue() gives the exact one.
    return detail::fromFixedPoint(m_scaledValue, m_decimals);
}

float VEditFloat::minimum() const
{
    return detail::fromFixedPoint(m_scaledMinimum, m_decimals);
}

float VEditFloat::maximum() const
{
    return detail::fromFixedPoint(m_scaledMaximum, m_decimals);
}

std::int64_t VEditFloat::toScaled(float value) const
{
    // Starts from the stored value, so a NaN or infinite bound turns into the current value.
    std::int64_t scaled = m_scaledValue;
    detail::toFixedPoint(value, m_decimals, &scaled);
    return scaled;
}

void VEditFloat::setRange(float minimum, float maximum)
{
    m_scaledMinimum = toScaled(minimum);
    m_scaledMaximum = toScaled(maximum);
}

void VEditFloat::setMinimum(float minimum)
{
    m_scaledMinimum = toScaled(minimum);
    // Pushes the other bound along: with a range of 0 to 100, a minimum of 150 makes both bounds
    // 150.
    m_scaledMaximum = std::max(m_scaledMaximum, m_scaledMinimum);
}

void VEditFloat::setMaximum(float maximum)
{
    m_scaledMaximum = toScaled(maximum);
    m_scaledMinimum = std::min(m_scaledMinimum, m_scaledMaximum);
}

std::int64_t VEditFloat::clamped(std::int64_t scaled) const
{
    // The maximum is applied last, so it wins if setRange was given crossed bounds.
    return std::min(std::max(scaled, m_scaledMinimum), m_scaledMaximum);
}

void VEditFloat::setValue(float value)
{
    std::int64_t scaled = 0;
    if (!detail::toFixedPoint(value, m_decimals, &scaled)) {
        // Not a number: the stored value stays and shows again.
        setText(detail::formatFixedPoint(m_scaledValue, m_decimals));
        return;
    }
    setScaledValue(scaled);
}

void VEditFloat::setScaledValue(std::int64_t scaled)
{
    const std::int64_t bounded = clamped(scaled);
    // Set before the comparison, so refused or out-of-range text is replaced even when the value
    // stays the same. setText does not emit editingFinished, so this cannot re-enter
    // onEditingFinish.
    setText(detail::formatFixedPoint(bounded, m_decimals));
    if (bounded == m_scaledValue)
        return;
    // Stored before the signal, so a listener that reads value() sees the new number.
    m_scaledValue = bounded;
    emit valueChanged(value());
}

void VEditFloat::onEditingFinish()
{
    // Text that does not parse leaves the stored value as candidate; setScaledValue still clamps
    // it, so a range narrowed since then takes effect here.
    std::int64_t candidate = m_scaledValue;
    std::int64_t parsed = 0;
    if (detail::parseFixedPoint(text(), m_decimals, &parsed))
        candidate = clamped(parsed);
    setScaledValue(candidate);
}

void VEditFloat::keyPressEvent(QKeyEvent* event)
{
    // The line edit handles the key first, so its text is up to date before the commit keys are
    // looked at.
    QLineEdit::keyPressEvent(event);
    detail::commitOnEditKeys(this, event);
}

void VEditFloat::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // With everything selected, the next typed character replaces the old number.
    selectAll();
}

void VEditFloat::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        // The base class ignores the event, so it travels on to the parent, for example a scroll
        // area.
        QWidget::wheelEvent(event);
        return;
    }
    const int direction = event->angleDelta().y() < 0 ? -1 : 1;
    std::int64_t step = 0;
    detail::toFixedPoint(m_singleStep, m_decimals, &step);
    // Added as doubles because the integer sum could overflow near the limits. With the default
    // step of 0.1, one event upward takes 1500000 to 1600000. The step starts from the stored
    // value, so text still being typed is dropped.
    const double candidate = static_cast<double>(m_scaledValue) + static_cast<double>(step) * direction;
    setScaledValue(clamped(saturated(candidate)));
    selectAll();
    event->accept();
}

} // namespace Velm
