/*
 * Tests names one UTF-16 unit at a time, with the character helpers at the bottom and the two
 * whole-name checks built on them.
 */
#include "nodegraph/Identifiers.h"

namespace Velm {

namespace {

bool isAsciiLetter(QChar c)
{
    // Compares codes because QChar::isLetter would also accept letters of other scripts.
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isAsciiDigit(QChar c)
{
    const ushort u = c.unicode();
    return u >= '0' && u <= '9';
}

} // namespace

bool isAscii(QChar c)
{
    return c.unicode() < 128;
}

bool isIdentifierChar(QChar c)
{
    return c == QLatin1Char('_') || isAsciiLetter(c) || isAsciiDigit(c);
}

bool isValidIdentifier(const QString& text)
{
    if (text.isEmpty() || isAsciiDigit(text.at(0)))
        return false;
    for (QChar c : text) {
        if (!isIdentifierChar(c))
            return false;
    }
    return true;
}

bool isValidNamePart(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (!(isAsciiLetter(first) || first == QLatin1Char('_') || (!isAscii(first) && first.isLetter())))
        return false;
    for (int i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // ASCII characters must pass the identifier test, so '.' and '-' are refused inside a
        // part; "é1" passes, while "1é" already failed on its first character.
        if (isAscii(c)) {
            if (!isIdentifierChar(c))
                return false;
        } else if (!c.isLetter() && c.category() != QChar::Number_DecimalDigit) {
            return false;
        }
    }
    return true;
}

} // namespace Velm
