// The names that identify this program to Qt's settings stores. A plain value record.
#pragma once

#include <QString>

class PluginAppInfo
{
public:
    PluginAppInfo(const QString& organizationName, const QString& applicationName)
        : m_organizationName(organizationName), m_applicationName(applicationName)
    {}

    QString organizationName() const { return m_organizationName; }
    QString applicationName() const { return m_applicationName; }

private:
    QString m_organizationName;
    QString m_applicationName;
};
