#pragma once
// The file dialogs of the pages' Load and Save buttons, modal over `parent`.
// `filter` is one name filter, "name (patterns)": Qt reads any other text
// (a trailing ";" included) as patterns split at spaces. The save dialog gives
// a name typed without an extension `suffix` (without the dot) before it asks
// about an existing file, so the question names the file that will be
// written; a name typed with an extension is taken as it is.
//
// GUI thread only. Both return the chosen path, empty when the user cancelled.

#include <QString>

class QWidget;

namespace VelmPlugin {

QString askForFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

QString askForFileToSave(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                         const QString& suffix);

} // namespace VelmPlugin
