/*
 * Runs the open and save dialogs and settles which path a save writes to. Both dialogs pass
 * through one helper that turns a cancel into an empty string. A save then gets its suffix and, if
 * the resulting file exists, a question about replacing it.
 */
#include "kit/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace VelmPlugin {

namespace {

QString chosenFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    return dialog.selectedFiles().value(0);
}

// Whether the user lets a save replace `path`.
bool askToReplace(QWidget* parent, const QString& path)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // With No as the default, pressing Return by reflex keeps the existing file.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

QString askForFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

QString askForFileToSave(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                         const QString& suffix)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt would ask about the name as typed, before the suffix is added.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QString chosen = chosenFile(dialog);
    // A cancelled dialog stops here, since confirmSavePath would append the suffix to the empty
    // path and return a name such as ".ini".
    return chosen.isEmpty() ? chosen : confirmSavePath(parent, chosen, suffix);
}

QString withSaveSuffix(const QString& chosen, const QString& suffix, const KeepsSuffix& alsoKept)
{
    // suffix() is the part after the last dot of the file name, without folders: "scan.old.INI"
    // gives "INI", which matches "ini" and leaves the path unchanged.
    const QString typed = QFileInfo(chosen).suffix();
    if (!typed.isEmpty() && (typed.compare(suffix, Qt::CaseInsensitive) == 0 || (alsoKept && alsoKept(typed))))
        return chosen;
    return chosen + (chosen.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + suffix;
}

QString confirmSavePath(QWidget* parent, const QString& chosen, const QString& suffix, const KeepsSuffix& alsoKept)
{
    const QString path = withSaveSuffix(chosen, suffix, alsoKept);
    if (QFileInfo::exists(path) && !askToReplace(parent, path))
        return QString();
    return path;
}

} // namespace VelmPlugin
