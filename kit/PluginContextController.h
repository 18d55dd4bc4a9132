#pragma once
// Common base type of the page controllers (a page's logic). Page controllers are
// created without a Qt parent; their container owns and deletes them.
//
// GUI thread only.

#include <QObject>

namespace VelmPlugin {

class PluginContextController : public QObject
{
    Q_OBJECT

public:
    explicit PluginContextController(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace VelmPlugin
