// Wrapping parameters from a JSON file, as the headless tools take them: one
// object whose members are named as the fields of WrappingParameters, each a
// number; fields left out keep their defaults (WrappingParameters' own JSON
// constructor would read them as 0).
//
// Free function, any thread (Qt Core only). Failure is a value: a file that
// cannot be opened, is not a JSON object, or holds a member that names no
// field or is not a number gives ok false and a message naming the file or
// the member; the parameters are then the defaults.
#pragma once

#include "wrapping/WrappingParameters.h"

#include <QString>

namespace Wrapping {

struct WrappingParametersRead
{
    bool ok = false;
    QString message;
    WrappingParameters parameters;
};

// An empty path reads as the defaults.
WrappingParametersRead readWrappingParametersJson(const QString& path);

} // namespace Wrapping
