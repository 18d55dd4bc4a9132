#include "kit/PluginSlider.h"

#include "services/uiscale/PluginCursor.h"
#include "services/uiscale/UiScale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace VelmPlugin {

PluginSlider::PluginSlider(const QString& caption, QWidget* parent) : QFrame(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);

    m_editFrame = new QWidget;
    m_editFrameLayout = new QHBoxLayout(m_editFrame);
    m_editFrameLayout->setAlignment(Qt::AlignTop);
    m_editFrameLayout->setSpacing(0);
    m_editFrameLayout->setContentsMargins(0, 0, 0, 0);
    m_editFrame->setMinimumWidth(dpiScale(40));
    m_editFrame->setAttribute(Qt::WA_TranslucentBackground);
    m_editFrame->hide();

    m_valueLabel = new QLabel(QStringLiteral("0"));
    m_valueLabel->setAttribute(Qt::WA_TranslucentBackground);
    auto* captionLabel = new QLabel(caption);
    captionLabel->setAttribute(Qt::WA_TranslucentBackground);

    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* innerLayout = new QHBoxLayout(inner);
    innerLayout->addWidget(m_editFrame);
    innerLayout->addWidget(captionLabel);
    innerLayout->addWidget(m_valueLabel);
    innerLayout->addStretch(10);
    innerLayout->setAlignment(Qt::AlignTop);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(dpiScale(6));

    // Under the caption line, outside the layout; its width comes from the style sheet.
    m_slider = new QSlider(Qt::Horizontal, inner);
    m_slider->setAttribute(Qt::WA_TranslucentBackground);
    m_slider->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_slider->setMinimumHeight(dpiScale(9));
    m_slider->setMaximumHeight(dpiScale(9));
    m_slider->move(m_slider->pos().x(), m_slider->pos().y() + dpiScale(13));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(inner);
    setCursor(pluginCursor(PluginCursorHArrow));
}

void PluginSlider::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    QWidget::mousePressEvent(event);
}

void PluginSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int margin = dpiScale(8);
    const long long travel = m_slider->width() - 2 * margin;
    const long long minimum = m_slider->minimum();
    const long long maximum = m_slider->maximum();
    long long value = minimum;
    if (travel > 0) {
        const long long x = std::clamp<long long>(qRound(event->localPos().x()) - margin, 0, travel);
        value = minimum + x * (maximum - minimum) / travel;
    }
    m_slider->setValue(static_cast<int>(value));
    event->accept();
    edit()->setCursorPosition(0);
}

void PluginSlider::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_dragging = false;
    edit()->setFocus();
    edit()->selectAll();
    reportEdit();
}

void PluginSlider::enterEvent(QEvent* event)
{
    Q_UNUSED(event);
    m_editFrame->show();
    m_valueLabel->hide();
    // Back from the edit's context menu, the edit keeps the focus it had.
    if (!edit()->hasFocus())
        setFocus();
}

void PluginSlider::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    // A menu the edit opened (its context menu, with the Menu key) comes over the
    // control: the edit keeps the focus, so typing goes on there once the menu closes.
    if (QApplication::activePopupWidget())
        return;
    // Taking the focus back from the edit makes it commit typed text.
    clearFocus();
    setFocus();
    m_editFrame->hide();
    m_valueLabel->show();
}

} // namespace VelmPlugin
