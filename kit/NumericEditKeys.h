#pragma once
// Key handling shared by the numeric edits: Return, Enter and Escape commit the
// typed text by moving the focus to the edit's window (the focus loss makes the
// line edit emit editingFinished). Return and Enter are consumed there, so they do
// not travel on to a parent that would report the edit a second time.

class QKeyEvent;
class QLineEdit;

namespace Velm::detail {

// Call after QLineEdit's own handling of the key.
void commitOnEditKeys(QLineEdit* edit, QKeyEvent* event);

} // namespace Velm::detail
