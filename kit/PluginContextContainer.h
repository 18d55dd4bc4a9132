#pragma once
// An empty widget base kept for the page containers' shape; no flow constructs it.

#include <QWidget>

namespace VelmPlugin {

class PluginContextContainer : public QWidget
{
    Q_OBJECT

public:
    explicit PluginContextContainer(QWidget* parent = nullptr) : QWidget(parent) {}
};

} // namespace VelmPlugin
