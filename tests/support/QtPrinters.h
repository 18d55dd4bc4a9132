// How GoogleTest prints Qt's strings in a failure: as their text, not as the bytes
// of the object ("2-byte object <..>"). Every test source gets these ahead of its
// own includes (orlim_add_test_executable), so each type prints alike in every
// source of a program.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (int i = 0; i < texts.size(); ++i) {
        *out << (i == 0 ? "" : ", ");
        PrintTo(texts[i], out);
    }
    *out << '}';
}
