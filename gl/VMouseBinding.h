#pragma once
// One press binding of a navigation context: the keyboard modifiers and the
// whole mouse-button state that select a movement. A plain value; the
// contexts compare modifiers and buttons only.
#include <QVector>
#include <Qt>

namespace Velm {

struct VMouseBinding
{
    int modifiers = Qt::NoModifier;
    int buttons = Qt::NoButton;
    int key = Qt::Key_unknown;

    VMouseBinding() = default;
    VMouseBinding(int modifiers, int buttons, int key = Qt::Key_unknown)
        : modifiers(modifiers), buttons(buttons), key(key)
    {}

    bool matchesModifiers(int value) const { return modifiers == value; }
    bool matchesButtons(int value) const { return buttons == value; }
    bool matchesKey(int value) const { return key == value; }
};

// Index of the first binding from entry 1 on that matches both exactly; -1 when none.
// Entry 0 is a placeholder that is never tested.
inline int findMouseBinding(const QVector<VMouseBinding>& bindings, int modifiers, int buttons)
{
    for (int i = 1; i < bindings.size(); ++i)
        if (bindings[i].matchesModifiers(modifiers) && bindings[i].matchesButtons(buttons))
            return i;
    return -1;
}

} // namespace Velm
