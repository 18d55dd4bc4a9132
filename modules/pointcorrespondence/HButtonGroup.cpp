#include "modules/pointcorrespondence/HButtonGroup.h"

#include <QAbstractButton>

namespace VelmPlugin {

HButtonGroup::HButtonGroup(QObject* parent) : QButtonGroup(parent)
{
    setExclusive(true);
    connect(this, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonPressed), this, &HButtonGroup::onPress);
    connect(this, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonReleased), this, &HButtonGroup::onRelease);
}

void HButtonGroup::reset()
{
    pressedWasChecked = false;
    if (!buttons().isEmpty())
        buttons().first()->click();
}

void HButtonGroup::onPress(QAbstractButton* button)
{
    pressedWasChecked = button->isChecked();
}

void HButtonGroup::onRelease(QAbstractButton* button)
{
    // An exclusive group keeps a clicked checked button checked; hand the
    // choice back to the first button instead.
    if (button->isChecked() && pressedWasChecked && !buttons().isEmpty())
        buttons().first()->setChecked(true);
    pressedWasChecked = false;
}

} // namespace VelmPlugin
