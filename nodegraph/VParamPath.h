#pragma once
// A dotted address of a value inside a node's inputs: the parameter name,
// then attribute names of the value, "param.attribute.attribute". Every part
// follows isValidNamePart; a path that breaks the rule stays empty (isNull).
// A plain value; any thread.

#include <QString>
#include <QStringList>

namespace Velm {

class VParamPath
{
public:
    VParamPath() = default;
    // Empty unless the name and every part are valid.
    VParamPath(const QString& name, const QStringList& path);
    explicit VParamPath(const QString& dotted);
    explicit VParamPath(const char* dotted);

    // Splits at every '.', keeping empty parts; false when a part (empty ones
    // included) breaks the rule. On success the name is set and the other
    // parts are appended to the path.
    static bool parse(const QString& dotted, QString* name, QStringList* path);

    bool isNull() const { return m_name.isNull(); }
    const QString& name() const { return m_name; }
    int pathCount() const { return m_path.size(); }
    bool hasPath() const { return !m_path.isEmpty(); }
    const QString& pathAt(int index) const { return m_path.at(index); }
    const QStringList& path() const { return m_path; }
    // The name and the first count parts, joined by '.'; -1 or a count
    // beyond the parts gives all of them.
    QString toString(int count = -1) const;

private:
    void setFromDotted(const QString& dotted);

    QString m_name;
    QStringList m_path;
};

} // namespace Velm
