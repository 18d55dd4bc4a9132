#pragma once
// The six cursors of the plug-in, drawn by the application and shown at the
// density of the screen: a process-wide table filled at the first pluginCursor
// call with the scale factor of that moment, which then holds for the whole run.
// The images are compiled in as ":/HCursor/<name>.png", 32 by 32 pixels each; a
// missing image gives an invisible cursor.
//
// GUI thread only (the table is filled without a lock). No range check: callers
// pass the constants below.

#include <QCursor>

enum PluginCursor
{
    PluginCursorStandard = 0,         // buttons, check boxes, dialogs, status bar, main window
    PluginCursorStandardDisabled = 1, // disabled buttons; the title bar of a maximised window
    PluginCursorCross = 2,            // point picking
    PluginCursorMenu = 3,             // the main window's menus
    PluginCursorHArrow = 4,           // labelled sliders
    PluginCursorRotate = 5,           // rotating a viewport's camera
};

// A copy of the table entry `index` (0 to 5).
QCursor pluginCursor(int index);
