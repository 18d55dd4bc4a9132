/*
 * Pairs a GL context with the surface it is made current on, and holds the texts shown around it.
 * An error text waits in its member until showError() emits it, while a hint goes straight to the
 * status tips.
 */
#include "app/PluginContextWidget.h"

#include <QOpenGLContext>

namespace VelmPlugin {

PluginContextWidget::PluginContextWidget(QOpenGLContext* context, QSurface* surface,
                                         QWidget* parent)
    : QWidget(parent), m_context(context), m_surface(surface)
{
}

PluginContextWidget::~PluginContextWidget() = default;

void PluginContextWidget::setErrorText(const QString& text)
{
    m_errorText = text;
}

void PluginContextWidget::setHintText(const QString& text)
{
    m_hintText = text;
    setStatusTip(text);
    // Without a viewport only the widget's own status tip is set.
    if (m_viewport)
        m_viewport->setStatusTip(text);
}

void PluginContextWidget::setTitle(const QString& title)
{
    m_title = title;
}

bool PluginContextWidget::makeCurrent()
{
    if (!m_context || !m_surface)
        return false;
    return m_context->makeCurrent(m_surface);
}

void PluginContextWidget::showError()
{
    if (!m_errorText.isEmpty())
        emit setError(m_errorText);
}

void PluginContextWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

} // namespace VelmPlugin
