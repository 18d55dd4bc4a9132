#pragma once
// The file dialogs of the pages' Load and Save buttons, modal over `parent`, and
// the suffix rule that every save of the application shares.
// `filter` is one name filter, "name (patterns)": Qt reads any other text
// (a trailing ";" included) as patterns split at spaces.
//
// A saved file always carries its suffix, so that the Load dialog, which lists
// files by it, shows it again: a name typed without it gets it, wherever the
// dots of the name or of its folders lie ("v1.2" becomes "v1.2.ini", a path
// typed through ~/.local/share ending in "p1" becomes ".../p1.ini"). The save
// dialogs leave the question about replacing a file to the end, when the suffix
// is in place: the user is asked once, about the file that will be written, and
// a file named as typed but without the suffix is neither asked about nor touched.
//
// GUI thread only. The dialogs return the chosen path, empty when the user
// cancelled or declined to replace a file.

#include <QString>

#include <functional>

class QWidget;

namespace VelmPlugin {

QString askForFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

// The path of the file to write, with `suffix` (without the dot) added as above.
QString askForFileToSave(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                         const QString& suffix);

// Whether a name's suffix (without the dot) is one that a save keeps besides its own.
using KeepsSuffix = std::function<bool(const QString& suffix)>;

// `chosen` as it is when its file name ends in "." + `suffix` (in any letter case) or
// in a suffix that `alsoKept` accepts, else with "." + `suffix` appended ("name."
// gets `suffix` alone).
QString withSaveSuffix(const QString& chosen, const QString& suffix, const KeepsSuffix& alsoKept = {});

// The file to write for a path the user chose in a save dialog that did not ask
// about replacing it (QFileDialog::DontConfirmOverwrite): withSaveSuffix(), and when
// the file it names exists, a question over `parent` whether to replace it. Empty
// when the user says No.
QString confirmSavePath(QWidget* parent, const QString& chosen, const QString& suffix,
                          const KeepsSuffix& alsoKept = {});

} // namespace VelmPlugin
