#pragma once
// Names a user types into the file dialog of a save, and the file each must give,
// for the saves whose Load lists files by one suffix (points ".txt", presets ".ini").
// A name without that suffix gets it, whatever dots it or its folders hold; the
// suffix typed in any letter case stays. The dialog shows `folder`, whose path
// holds a dot (as ~/.local/share does) and which has a subfolder "sub.d". (Qt's
// dialog adds the suffix itself only where the typed text holds no dot at all.)

#include <QString>
#include <QVector>

namespace kittest {

struct SavedNameCase
{
    QString typed;
    QString written; // relative to the dialog's folder
};

inline QVector<SavedNameCase> savedNameCases(const QString& suffix, const QString& folder)
{
    const auto with = [&suffix](const char* name) { return QString::fromLatin1(name).arg(suffix); };
    return {
        {"p1", with("p1.%1")},                                  // no suffix
        {with("named.%1"), with("named.%1")},                   // its own suffix stays
        {with("CAPS.%1").toUpper(), with("CAPS.%1").toUpper()}, // in capitals too
        {"v1.2", with("v1.2.%1")},                              // a dot that starts no suffix of its own
        {"scan.dat", with("scan.dat.%1")},                      // another suffix
        {"draft.", with("draft.%1")},                           // a name that ends in its dot
        {"sub.d/p2", with("sub.d/p2.%1")},                      // a path through a folder with a dot
        {folder + "/full", with("full.%1")},                    // the whole path typed
    };
}

} // namespace kittest
