/*
 * Lays out one error row in the constructor, the icon at its own width and the text label taking
 * the rest.
 */
#include "kit/ErrorFrame.h"

#include "kit/KitResources.h"
#include "services/uiscale/UiScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace VelmPlugin {

ErrorFrame::ErrorFrame(const QString& text, QWidget* parent) : QFrame(parent)
{
    // Has to come before the pixmap is loaded, because the icon's path resolves only once the
    // kit's resources are registered.
    initKitResources();
    m_textLabel = new QLabel(text);
    m_textLabel->setWordWrap(true);
    m_iconLabel = new QLabel;
    m_iconLabel->setPixmap(QPixmap(QStringLiteral(":/PluginBase/IconError16x16.png")));
    auto* layout = new QHBoxLayout(this);
    const int margin = dpiScale(1);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(m_iconLabel, 0);
    layout->addWidget(m_textLabel, 1);
    hide();
}

} // namespace VelmPlugin
