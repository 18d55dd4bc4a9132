// The program's window icon, built from the compiled-in images at four sizes.
// Needs a QGuiApplication; an image missing from the resources simply adds nothing.
#pragma once

#include <QIcon>

QIcon applicationIcon();
