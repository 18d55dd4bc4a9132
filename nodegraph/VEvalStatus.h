#pragma once
// The outcome of a node computation or of a validated input read: a code
// (0 success) and a message. A default-constructed status has code -1.
// Two statuses are equal when their codes are. A plain value.

#include <QMetaType>
#include <QString>

namespace Velm {

class VEvalStatus
{
public:
    enum Code
    {
        Unset = -1,
        Success = 0,
        WrongType = 2,    // an input of another data type than expected
        MissingInput = 3, // neither connection nor value
        InvalidInput = 4, // the input's source node failed
        Refused = 5       // the graph cannot evaluate the node (a cycle, nesting too deep, no such node)
    };

    VEvalStatus() = default;
    explicit VEvalStatus(int code) : m_code(code) {}
    VEvalStatus(int code, const QString& message) : m_code(code), m_message(message) {}

    int code() const { return m_code; }
    const QString& message() const { return m_message; }
    bool isError() const { return m_code != Success; }

    bool operator==(const VEvalStatus& other) const { return m_code == other.m_code; }
    bool operator!=(const VEvalStatus& other) const { return m_code != other.m_code; }

private:
    int m_code = Unset;
    QString m_message;
};

} // namespace Velm

Q_DECLARE_METATYPE(Velm::VEvalStatus)
