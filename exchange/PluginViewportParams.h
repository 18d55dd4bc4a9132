// The host's viewport settings as handed over in params.txt: background colours and
// gradient, projection and shadow switch. A plain value record, copied freely; no
// validation happens here (the reader clamps the field of view before constructing).
#pragma once

#include <QColor>
#include <QVector3D>

class PluginViewportParams
{
public:
    PluginViewportParams();
    PluginViewportParams(const QColor& backgroundColor, const QColor& color2, const QColor& color3,
                         float backgroundRange, float backgroundCenter, float backgroundRate, bool perspective,
                         float fieldOfView, bool shadowEnabled, bool auxFlag, int auxMode);

    // Writes the values used when the host gave no params.txt.
    void setDefault();

    QColor backgroundColor() const { return m_backgroundColor; }
    QColor color2() const { return m_color2; }
    QColor color3() const { return m_color3; }
    float backgroundRange() const { return m_backgroundRange; }
    float backgroundCenter() const { return m_backgroundCenter; }
    float backgroundRate() const { return m_backgroundRate; }
    // Range, centre and rate together.
    QVector3D backgroundParams() const;
    bool perspective() const { return m_perspective; }
    float fieldOfView() const { return m_fieldOfView; }
    bool shadowEnabled() const { return m_shadowEnabled; }
    bool auxFlag() const { return m_auxFlag; }
    int auxMode() const { return m_auxMode; }
    bool auxModeIsOdd() const { return m_auxMode % 2 == 1; }
    bool auxModeAboveOne() const { return m_auxMode > 1; }

private:
    QColor m_backgroundColor;
    QColor m_color2;
    QColor m_color3;
    float m_backgroundRange;
    float m_backgroundCenter;
    float m_backgroundRate;
    bool m_perspective;
    float m_fieldOfView;
    bool m_shadowEnabled;
    bool m_auxFlag;
    int m_auxMode;
};
