#pragma once
// An exclusive button group whose checked button can be clicked off: clicking
// the checked button again checks the group's first button instead (the
// "none" choice, usually kept out of sight). reset() returns to the first
// button the same way.
//
// Ownership: buttons as in QButtonGroup (not owned). GUI thread only.

#include <QButtonGroup>

namespace VelmPlugin {

class HButtonGroup : public QButtonGroup
{
    Q_OBJECT

public:
    explicit HButtonGroup(QObject* parent = nullptr);

    // Clicks the first button; nothing happens when it is already checked.
    void reset();

public slots:
    void onPress(QAbstractButton* button);
    void onRelease(QAbstractButton* button);

private:
    bool pressedWasChecked = false;
};

} // namespace VelmPlugin
