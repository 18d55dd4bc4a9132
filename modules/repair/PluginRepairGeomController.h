#pragma once
// Logic of the geometry-repair page: there is none, the page only shows what
// the repair at loading found. Kept so that every page has the same parts.
//
// GUI thread only.

#include "kit/PluginContextController.h"

namespace VelmPlugin {

class PluginRepairGeomController : public PluginContextController
{
    Q_OBJECT

public:
    explicit PluginRepairGeomController(QObject* parent = nullptr) : PluginContextController(parent) {}
};

} // namespace VelmPlugin
