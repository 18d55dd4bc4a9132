/*
 * Holds the viewport settings as plain values, either the defaults or exactly what the caller
 * passed; neither path checks ranges.
 */
#include "exchange/PluginViewportParams.h"

PluginViewportParams::PluginViewportParams()
{
    // Shares setDefault with callers that reset an existing object, so both give the same values.
    setDefault();
}

PluginViewportParams::PluginViewportParams(const QColor& backgroundColor, const QColor& color2, const QColor& color3,
                                           float backgroundRange, float backgroundCenter, float backgroundRate,
                                           bool perspective, float fieldOfView, bool shadowEnabled, bool auxFlag,
                                           int auxMode)
    : m_backgroundColor(backgroundColor), m_color2(color2), m_color3(color3), m_backgroundRange(backgroundRange),
      m_backgroundCenter(backgroundCenter), m_backgroundRate(backgroundRate), m_perspective(perspective),
      m_fieldOfView(fieldOfView), m_shadowEnabled(shadowEnabled), m_auxFlag(auxFlag), m_auxMode(auxMode)
{}

void PluginViewportParams::setDefault()
{
    // All three colours start as one opaque dark grey, so they are equal until something sets them
    // apart.
    const QColor grey(44, 44, 44, 255);
    m_backgroundColor = grey;
    m_color2 = grey;
    m_color3 = grey;
    m_backgroundRange = 0.5f;
    m_backgroundCenter = 0.75f;
    m_backgroundRate = 0.25f;
    m_perspective = false;
    m_fieldOfView = 25.0f;
    m_shadowEnabled = false;
    m_auxFlag = false;
    m_auxMode = 0;
}

QVector3D PluginViewportParams::backgroundParams() const
{
    // Packed in the order range, center, rate; the defaults give (0.5, 0.75, 0.25).
    return QVector3D(m_backgroundRange, m_backgroundCenter, m_backgroundRate);
}
