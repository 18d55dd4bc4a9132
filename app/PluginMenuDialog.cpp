#include "app/PluginMenuDialog.h"

#include "app/uiscale/PluginCursor.h"
#include "app/uiscale/UiScale.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace VelmPlugin {

namespace {

QVBoxLayout* bareLayout(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QFrame* namedFrame(const char* name)
{
    auto* frame = new QFrame;
    frame->setObjectName(QLatin1String(name));
    return frame;
}

} // namespace

PluginMenuDialog::PluginMenuDialog(const QString& styleSheet, const QString& title) : QDialog(nullptr)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);

    QFrame* margin = namedFrame("margin");
    QFrame* outerFrame = namedFrame("outerFrame");
    QFrame* dialogTitle = namedFrame("dialogTitle");
    QFrame* innerFrame = namedFrame("innerFrame");
    bareLayout(this)->addWidget(margin);
    bareLayout(margin)->addWidget(outerFrame);
    QVBoxLayout* outerLayout = bareLayout(outerFrame);
    outerLayout->addWidget(dialogTitle);
    outerLayout->addWidget(innerFrame);

    m_titleLabel = new QLabel;
    bareLayout(dialogTitle)->addWidget(m_titleLabel);

    m_contentLayout = new QVBoxLayout(innerFrame);
    m_contentLayout->setSpacing(dpiScale(2));
    const int contentMargin = dpiScale(5);
    m_contentLayout->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);

    const QString shown = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    m_titleLabel->setText(shown);
    setStyleSheet(styleSheet);
}

QString PluginMenuDialog::title() const
{
    return m_titleLabel->text();
}

void PluginMenuDialog::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
    setWindowTitle(title);
}

void PluginMenuDialog::enterEvent(QEvent* event)
{
    setCursor(pluginCursor(PluginCursorStandard));
    QWidget::enterEvent(event);
}

void PluginMenuDialog::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    accept();
}

void PluginMenuDialog::keyPressEvent(QKeyEvent* event)
{
    QDialog::keyPressEvent(event);
}

void PluginMenuDialog::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}

void PluginMenuDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    move(pos() - QPoint(dpiScale(40), dpiScale(30)));
}

} // namespace VelmPlugin
