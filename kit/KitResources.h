#pragma once
// Registers the images, fonts and style sheet of the widget kit with Qt's resource
// system (":/ZBrushStylesheet/...", ":/PluginBase/...", ":/fonts/..."). A static
// library's resources are not registered by themselves: every kit widget that shows
// one of them calls this first; it is cheap after the first call.
//
// GUI thread only.

#include <QString>

namespace VelmPlugin {

void initKitResources();

// The application style sheet as written (unscaled), read from the resources.
QString applicationStyleSheet();

// Registers the bundled fonts and maps the family names the style sheet asks for
// ("Gadugi", "Arial") to them. Returns false when a font could not be registered.
bool installApplicationFonts();

} // namespace VelmPlugin
