/*
 * Setters store what they are given without checks or side effects, and the comparison operators
 * cover all seven fields. Two records are therefore equal only when each switch, colour and number
 * matches. A field added later has to be added to operator== too, or changes to it would go
 * unnoticed by comparisons.
 */
#pragma once
// A plain record of three switches, three colours and a number that a display
// option travels in. Value type; any thread may use its own copies.

#include <QColor>

class DisplayParameters
{
public:
    bool flag0() const { return m_flag0; }
    bool flag1() const { return m_flag1; }
    bool flag2() const { return m_flag2; }
    QColor color0() const { return m_color0; }
    QColor color1() const { return m_color1; }
    QColor color2() const { return m_color2; }
    int value() const { return m_value; }

    void setFlag0(bool flag) { m_flag0 = flag; }
    void setFlag1(bool flag) { m_flag1 = flag; }
    void setFlag2(bool flag) { m_flag2 = flag; }
    void setColor0(const QColor& color) { m_color0 = color; }
    void setColor1(const QColor& color) { m_color1 = color; }
    void setColor2(const QColor& color) { m_color2 = color; }
    void setValue(int value) { m_value = value; }

    bool operator==(const DisplayParameters& other) const
    {
        // QColor compares the colour model as well as the components, so one colour held as RGB
        // and as HSV counts as different.
        return m_flag0 == other.m_flag0 && m_flag1 == other.m_flag1 && m_flag2 == other.m_flag2
               && m_color0 == other.m_color0 && m_color1 == other.m_color1 && m_color2 == other.m_color2
               && m_value == other.m_value;
    }
    bool operator!=(const DisplayParameters& other) const { return !(*this == other); }

private:
    bool m_flag0 = false;
    bool m_flag1 = false;
    bool m_flag2 = false;
    // Default-constructed QColors are invalid, which is not equal to black.
    QColor m_color0;
    QColor m_color1;
    QColor m_color2;
    int m_value = 0;
};
