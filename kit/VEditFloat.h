#pragma once
// A line edit for a decimal number, used inside the labelled float slider. The
// value lives in a fixed-point 64-bit integer (the value times 10^decimals, 6
// decimals) and the text is a view of it. Typed text is parsed when editing
// finishes: plain decimal notation only ("1.5", ".5", "+3"; no comma, no
// exponent), the fraction cut (not rounded) to the decimals; text that does not
// parse is refused and the stored value's text comes back. Every value that
// reaches the member is clamped to the range; valueChanged is emitted only when
// the stored integer changes. Non-finite values passed to setValue are refused.
//
// GUI thread only.

#include <QLineEdit>

#include <cstdint>

namespace Velm {

namespace detail {
// 10^decimals as an integer.
std::int64_t fixedPointScale(int decimals);
// value * scale in single precision, truncated toward zero (a product within
// float rounding error of a whole number counts as that number) and saturated to
// the 64-bit range; false for NaN or infinity.
bool toFixedPoint(float value, int decimals, std::int64_t* scaled);
float fromFixedPoint(std::int64_t scaled, int decimals);
// Parses plain decimal text into a fixed-point value; false when it does not parse.
bool parseFixedPoint(const QString& text, int decimals, std::int64_t* scaled);
// "1.5" for 1500000 at 6 decimals; trailing zeros and a lone point are dropped.
QString formatFixedPoint(std::int64_t scaled, int decimals);
} // namespace detail

class VEditFloat : public QLineEdit
{
    Q_OBJECT

public:
    explicit VEditFloat(QWidget* parent = nullptr);

    float value() const;
    float minimum() const;
    float maximum() const;
    std::int64_t scaledValue() const { return m_scaledValue; }
    int decimals() const { return m_decimals; }

    // No check and no re-clamping of the stored value.
    void setRange(float minimum, float maximum);
    void setMinimum(float minimum);
    void setMaximum(float maximum);
    // The wheel step in user units.
    void setSingleStep(float step) { m_singleStep = step; }

    QSize sizeHint() const override { return QSize(60, 20); }

public slots:
    void setValue(float value);
    // Clamps, rewrites the text (also when unchanged) and reports a change.
    void setScaledValue(std::int64_t scaled);
    void onEditingFinish();

signals:
    void valueChanged(float value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::int64_t clamped(std::int64_t scaled) const;
    std::int64_t toScaled(float value) const;

    std::int64_t m_scaledValue = 0;
    int m_decimals = 6;
    std::int64_t m_scaledMinimum = 0;
    std::int64_t m_scaledMaximum = 100000000;
    float m_singleStep = 0.1f;
};

} // namespace Velm
