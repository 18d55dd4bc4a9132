#pragma once
// The two naming rules of node-graph documents: node names are plain ASCII
// identifiers; the parts of a dotted parameter path may also use letters (and,
// after the first character, decimal digits) of any script. Any thread.

#include <QChar>
#include <QString>

namespace Velm {

bool isAscii(QChar c);
// '_' or an ASCII letter or digit.
bool isIdentifierChar(QChar c);
// Not empty, only identifier characters, not starting with a digit.
bool isValidIdentifier(const QString& text);
// Not empty; starts with an ASCII letter, '_' or a non-ASCII letter; goes on
// with ASCII letters and digits, '_', non-ASCII letters and decimal digits.
bool isValidNamePart(const QString& text);

} // namespace Velm
