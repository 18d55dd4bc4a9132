/*
 * Holds what both mode controllers share: the borrowed window, context and surface, the error box
 * and the switch to the GL context.
 */
#include "shell/ControllerBase.h"

#include "services/uiscale/UiScale.h"
#include "shell/WindowMain.h"

#include <QDebug>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QWidget>

namespace VelmPlugin {

// The cast is unchecked: window must be a WindowMain or null.
ControllerBase::ControllerBase(QWidget* window, QOpenGLContext* context, QSurface* surface, QObject* parent)
    : QObject(parent), m_window(static_cast<WindowMain*>(window)), m_context(context), m_surface(surface)
{}

QString ControllerBase::windowStyleSheet() const
{
    return m_window ? m_window->styleSheet() : QString();
}

void ControllerBase::showCriticalError(const QString& detail)
{
    // Logged first, because exec() below does not return until the box is closed.
    qCritical().noquote() << detail;
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Orlim - Critical error"));
    box.setText(QStringLiteral("An error occurred"));
    box.setInformativeText(detail + QStringLiteral("\n"));
    box.setStyleSheet(windowStyleSheet());
    box.exec();
}

bool ControllerBase::makeCurrent()
{
    // Also false when context or surface is null.
    return m_context && m_surface && m_context->makeCurrent(m_surface);
}

} // namespace VelmPlugin
