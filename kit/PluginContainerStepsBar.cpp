/*
 * Builds the wizard's bottom bar and turns clicks, step changes and shortcuts into signals. Each
 * step button sits in the navigation row, which gives its place, and in the button group, whose id
 * is the index that tabClicked reports. Clicks on the arrows are forwarded directly, while the
 * shortcut actions go through the request slots, which look at the arrow's enabled state first.
 * The bar switches no page itself: its owner reacts to the signals and sets the current step and
 * the enabled states.
 */
#include "kit/PluginContainerStepsBar.h"

#include "kit/KitResources.h"
#include "kit/PluginButton.h"
#include "services/uiscale/UiScale.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QVBoxLayout>

namespace VelmPlugin {

namespace {

PluginButton* makeArrow(const QString& text, const QString& image, const QString& disabledImage)
{
    auto* button = new PluginButton(text);
    // A dynamic property that style sheet selectors can match; set before the button is first
    // shown, it is in place when the style is applied.
    button->setProperty("navigationArrow", true);
    QIcon icon(image);
    // With its own image for the disabled state, the icon does not fall back on Qt's greyed
    // version of the normal one.
    icon.addFile(disabledImage, QSize(), QIcon::Disabled, QIcon::Off);
    button->setIcon(icon);
    button->setIconSize(QSize(dpiScale(24), dpiScale(24)));
    return button;
}

} // namespace

PluginContainerStepsBar::PluginContainerStepsBar(bool showNavigation, QWidget* parent) : QFrame(parent)
{
    initKitResources();
    setProperty("PluginBottomBar", true);

    m_prevButton = makeArrow(QStringLiteral("<"), QStringLiteral(":/ZBrushStylesheet/Images/NotePrev.png"),
                             QStringLiteral(":/ZBrushStylesheet/Images/NotePrev_Disabled.png"));
    m_nextButton = makeArrow(QStringLiteral(">"), QStringLiteral(":/ZBrushStylesheet/Images/NoteNext.png"),
                             QStringLiteral(":/ZBrushStylesheet/Images/NoteNext_Disabled.png"));
    m_doneButton = new PluginButton(QStringLiteral("Done"));
    m_doneButton->setToolTip(QStringLiteral("Close plugin and apply changes"));
    m_doneButton->setStatusTip(QStringLiteral("Close plugin and apply changes"));
    m_cancelButton = new PluginButton(QStringLiteral("Cancel"));
    m_cancelButton->setToolTip(QStringLiteral("Close plugin and discard all changes"));
    m_cancelButton->setStatusTip(QStringLiteral("Close plugin and discard all changes"));
    // Its click hides the window: nothing is drawn before.
    m_cancelButton->setClickedBeforeDrawn(true);
    // A QButtonGroup is exclusive by default, so checking one step unchecks the step that was
    // current.
    m_stepGroup = new QButtonGroup;

    connect(m_prevButton, &QAbstractButton::clicked, this, &PluginContainerStepsBar::prevClicked);
    connect(m_nextButton, &QAbstractButton::clicked, this, &PluginContainerStepsBar::nextClicked);
    connect(m_doneButton, &QAbstractButton::clicked, this, &PluginContainerStepsBar::doneClicked);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &PluginContainerStepsBar::cancelClicked);
    // idToggled also fires when code checks a button, so setCurrentStep leads to tabClicked as
    // well whenever it changes the step.
    connect(m_stepGroup, &QButtonGroup::idToggled, this, &PluginContainerStepsBar::onBtnGroupClick);

    m_navigationRow = new QHBoxLayout;
    m_navigationRow->setContentsMargins(dpiScale(15), dpiScale(5), dpiScale(15), dpiScale(1));
    m_navigationRow->setSpacing(dpiScale(2));
    m_navigationRow->setAlignment(Qt::AlignCenter);
    m_navigationRow->addWidget(m_prevButton);
    m_navigationRow->addWidget(m_nextButton);

    auto* actionRow = new QHBoxLayout;
    actionRow->setAlignment(Qt::AlignRight);
    actionRow->addWidget(m_doneButton);
    actionRow->addWidget(m_cancelButton);
    actionRow->setSpacing(dpiScale(2));
    actionRow->setContentsMargins(dpiScale(15), dpiScale(1), dpiScale(15), dpiScale(7));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (showNavigation) {
        layout->addLayout(m_navigationRow);
    } else {
        // The row and its buttons exist but are never shown.
        auto* hiddenRow = new QWidget(this);
        // Setting the layout makes the hidden widget the parent of the arrows, and of the step
        // buttons added later. Hiding does not disable them, so requestNext and requestPrev still
        // work in a bar without navigation.
        hiddenRow->setLayout(m_navigationRow);
        hiddenRow->hide();
    }
    layout->addLayout(actionRow);

    m_nextAction = new QAction(QStringLiteral("next widget"));
    m_nextAction->setShortcut(QKeySequence::Forward);
    m_prevAction = new QAction(QStringLiteral("prev widget"));
    m_prevAction->setShortcut(QKeySequence::Back);
    connect(m_nextAction, &QAction::triggered, this, &PluginContainerStepsBar::requestNext);
    connect(m_prevAction, &QAction::triggered, this, &PluginContainerStepsBar::requestPrev);
    addAction(m_nextAction);
    addAction(m_prevAction);
}

PluginContainerStepsBar::~PluginContainerStepsBar()
{
    // Created without a parent: the group, and the actions that the main window may
    // have placed elsewhere too.
    delete m_stepGroup;
    delete m_nextAction;
    delete m_prevAction;
}

void PluginContainerStepsBar::addStep(const QString& title)
{
    // Read before the new button joins the group, so the count of earlier steps becomes both its
    // index and its group id.
    const int index = m_stepGroup->buttons().size();
    auto* button = new PluginButton(title);
    button->setCheckable(true);
    button->setProperty("checkable", true);
    button->setProperty("navigationButton", true);
    // "<" holds position 0 of the row, so step i goes to position i + 1. With two steps present
    // ">" is at position 3; the third step has index 2, is inserted at 3 and pushes ">" to 4.
    m_navigationRow->insertWidget(index + 1, button);
    m_stepGroup->addButton(button, index);
}

void PluginContainerStepsBar::setCurrentStep(int index)
{
    // An index without a step gives a null button and is ignored. Checking the step that is
    // already current toggles nothing and so emits nothing.
    if (QAbstractButton* button = m_stepGroup->button(index))
        button->setChecked(true);
}

void PluginContainerStepsBar::setPrevEnabled(bool enabled)
{
    m_prevButton->setEnabled(enabled);
}

void PluginContainerStepsBar::setNextEnabled(bool enabled)
{
    m_nextButton->setEnabled(enabled);
}

// Sets both arrows alike, whatever setPrevEnabled and setNextEnabled chose before. After unlocking
// the bar, a caller that wants an arrow disabled, as on a first or last page, has to set it again.
void PluginContainerStepsBar::setStepsEnabled(bool enabled)
{
    m_nextButton->setEnabled(enabled);
    m_prevButton->setEnabled(enabled);
    m_doneButton->setEnabled(enabled);
    for (QAbstractButton* button : m_stepGroup->buttons())
        button->setEnabled(enabled);
}

void PluginContainerStepsBar::onBtnGroupClick(int index, bool checkedState)
{
    // A change of step toggles two buttons, the old one off and the new one on. Reporting only the
    // checked one gives a single tabClicked per change, with the new index.
    if (checkedState)
        emit tabClicked(index);
}

void PluginContainerStepsBar::requestNext()
{
    // setNextEnabled and setStepsEnabled change the button and not the action, so this test is
    // what stops the shortcut while the arrow is disabled.
    if (m_nextButton->isEnabled())
        emit nextClicked();
}

void PluginContainerStepsBar::requestPrev()
{
    if (m_prevButton->isEnabled())
        emit prevClicked();
}

void PluginContainerStepsBar::unlockDone() {}

} // namespace VelmPlugin
