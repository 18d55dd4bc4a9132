/*
 * Splits, checks and joins dotted parameter addresses. The constructors set the members only after
 * every part has passed, so a path is either complete or null. Text goes through parse; a
 * ready-made name and list are checked directly.
 */
#include "nodegraph/VParamPath.h"

#include "nodegraph/Identifiers.h"

namespace Velm {

VParamPath::VParamPath(const QString& name, const QStringList& path)
{
    if (!isValidNamePart(name))
        return;
    for (const QString& part : path) {
        if (!isValidNamePart(part))
            return;
    }
    m_name = name;
    m_path = path;
}

VParamPath::VParamPath(const QString& dotted)
{
    setFromDotted(dotted);
}

VParamPath::VParamPath(const char* dotted)
{
    setFromDotted(QString::fromUtf8(dotted));
}

void VParamPath::setFromDotted(const QString& dotted)
{
    QString name;
    QStringList path;
    // parse fills local variables, so a refused text leaves the members untouched.
    if (parse(dotted, &name, &path)) {
        m_name = name;
        m_path = path;
    }
}

bool VParamPath::parse(const QString& dotted, QString* name, QStringList* path)
{
    // Empty parts are kept so that "a..b" gives "a", "", "b" and is refused, not read as "a.b".
    const QStringList parts = dotted.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        if (!isValidNamePart(part))
            return false;
    }
    *name = parts.first();
    // Starts at 1 because part 0 is the name: "a.b.c" gives the name "a" and the path "b", "c".
    for (int i = 1; i < parts.size(); ++i)
        path->append(parts.at(i));
    return true;
}

QString VParamPath::toString(int count) const
{
    // For "a.b.c", a count of 0 gives "a", 1 gives "a.b", and -1 or 5 gives the whole text.
    if (count < 0 || count > m_path.size())
        count = m_path.size();
    QString text = m_name;
    for (int i = 0; i < count; ++i)
        text += QLatin1Char('.') + m_path.at(i);
    return text;
}

} // namespace Velm
