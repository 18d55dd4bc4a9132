// The outcome of checking input before it is used: usable, or refused with the
// message the user is shown. Returned by the checks of the wrapping's input
// (frame, graph base, meshes and points) and of the page's points.
#pragma once

#include <QString>

namespace Wrapping {

struct InputCheck
{
    bool ok = true;
    // Why the input is refused; empty when ok.
    QString message;

    static InputCheck passed() { return InputCheck(); }
    static InputCheck refused(const QString& message) { return InputCheck{false, message}; }
};

} // namespace Wrapping
