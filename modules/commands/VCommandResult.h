#pragma once
// What executing an undo command answers: whether it failed and a text for the
// user (may be empty). A plain value.

#include <QString>

namespace Velm {

struct VCommandResult
{
    VCommandResult(int failed, const QString& message) : failed(failed), message(message) {}
    explicit VCommandResult(int failed) : failed(failed) {}

    // Non-zero when the command could not be executed.
    int failed = 0;
    QString message;
};

} // namespace Velm
