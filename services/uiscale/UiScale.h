#pragma once
// Density scaling of the user interface. The application draws its own look in
// pixels (style sheet, frameless windows, cursors) and scales it to high-density
// screens with one factor: the logical DPI of the screen under the mouse cursor
// divided by 96. Every fixed pixel size, margin and spacing of a widget passes
// through dpiScale; the style sheet passes through dpiScaleStyleSheet.
//
// The factor has no state: each call reads the screen again, so a widget built
// while the mouse rests on a screen of another density takes that screen's
// factor. Without a screen under the mouse the primary screen counts; without any
// screen (no GUI application) the factor is 1.
//
// GUI thread only.

#include <QString>

// Logical DPI of the screen under the mouse divided by 96 (or the pinned factor).
double dpiScaleFactor();

// factor * v, truncated toward zero.
int dpiScale(int v);

// v / factor, truncated toward zero. Present for symmetry; no flow reaches it.
int dpiUnscale(int v);

// The sheet with every run of digits directly followed by "px" multiplied by the
// current factor (truncated toward zero); returned unchanged when the factor is
// within 0.1 of 1.
QString dpiScaleStyleSheet(const QString& sheet);

// Pins the factor that dpiScaleFactor returns, for tests and screenshots that must
// not depend on the display they run on; a value <= 0 (or not finite) returns to
// reading the screen.
void overrideDpiScaleFactor(double factor);

namespace detail {
// dpiScaleStyleSheet with an explicit factor.
QString scaleStyleSheet(const QString& sheet, double factor);
} // namespace detail
