/*
 * Builds a row of three icon buttons and passes each one's click on as a signal of the row itself.
 * The owner connects to the row and need not know the buttons.
 */
#include "kit/WindowHeaderButtons.h"

#include "kit/KitResources.h"
#include "kit/PluginButton.h"
#include "services/uiscale/UiScale.h"

#include <QHBoxLayout>
#include <QIcon>

namespace VelmPlugin {

namespace {

PluginButton* makeButton(const QString& text, const QString& image)
{
    // Created without a parent: the row's layout takes ownership when the button is added to it.
    auto* button = new PluginButton(text);
    button->setIcon(QIcon(image));
    button->setIconSize(QSize(dpiScale(14), dpiScale(14)));
    return button;
}

} // namespace

WindowHeaderButtons::WindowHeaderButtons(QWidget* parent) : QFrame(parent)
{
    // The icons come from Qt resource paths, so this runs before the first button is made.
    initKitResources();
    m_minimize = makeButton(QStringLiteral("_"), QStringLiteral(":/ZBrushStylesheet/Images/TitlebarMin.png"));
    m_maximize = makeButton(QStringLiteral("^"), QStringLiteral(":/ZBrushStylesheet/Images/TitlebarMax.png"));
    m_close = makeButton(QStringLiteral("X"), QStringLiteral(":/ZBrushStylesheet/Images/TitlebarClose.png"));
    // Its click hides the window: nothing is drawn before.
    m_close->setClickedBeforeDrawn(true);
    connect(m_minimize, &QAbstractButton::clicked, this, &WindowHeaderButtons::toMinimize);
    connect(m_maximize, &QAbstractButton::clicked, this, &WindowHeaderButtons::toMaximize);
    connect(m_close, &QAbstractButton::clicked, this, &WindowHeaderButtons::toClose);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_minimize);
    layout->addWidget(m_maximize);
    layout->addWidget(m_close);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool WindowHeaderButtons::underMouseAny() const
{
    // The one-pixel gaps between the buttons count as outside, so crossing from one to the next
    // can briefly give false.
    return m_minimize->underMouse() || m_maximize->underMouse() || m_close->underMouse();
}

} // namespace VelmPlugin
