/*
 * Turns a screen's logical DPI into one factor and applies it to integers and to style sheet text.
 * The public scaling calls ask dpiScaleFactor afresh each time, so a factor pinned by
 * overrideDpiScaleFactor takes effect at the next call. At 144 DPI the factor is 1.5: dpiScale(5)
 * gives 7, and "5px" becomes "7px".
 */
#include "services/uiscale/UiScale.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>

namespace {
// Zero means not pinned; overrideDpiScaleFactor turns negative and non-finite values into zero.
double pinnedFactor = 0.0;
}

double dpiScaleFactor()
{
    if (pinnedFactor > 0.0)
        return pinnedFactor;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const double dpi = screen->logicalDotsPerInch();
    // A platform that reports nonsense keeps the unscaled look.
    if (!std::isfinite(dpi) || dpi <= 0.0)
        return 1.0;
    return dpi / 96.0;
}

int dpiScale(int v)
{
    return static_cast<int>(dpiScaleFactor() * static_cast<double>(v));
}

int dpiUnscale(int v)
{
    return static_cast<int>(static_cast<double>(v) / dpiScaleFactor());
}

QString dpiScaleStyleSheet(const QString& sheet)
{
    return detail::scaleStyleSheet(sheet, dpiScaleFactor());
}

void overrideDpiScaleFactor(double factor)
{
    pinnedFactor = (std::isfinite(factor) && factor > 0.0) ? factor : 0.0;
}

QString detail::scaleStyleSheet(const QString& sheet, double factor)
{
    // Only the text has this tolerance: at 102 DPI (1.0625) the sheet stays unscaled, while
    // dpiScale(32) gives 34.
    if (std::abs(factor - 1.0) < 0.1)
        return sheet;
    static const QRegularExpression pixels(QStringLiteral("(\\d+)(px)"));
    QString result = sheet;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = pixels.match(result, from);
        if (!match.hasMatch())
            break;
        bool ok = false;
        const qlonglong digits = match.captured(1).toLongLong(&ok, 10);
        // A run of digits too long for a number is left as it stands.
        QString written = match.captured(1);
        if (ok) {
            const double scaled = std::trunc(static_cast<double>(digits) * factor);
            written = QString::number(static_cast<qlonglong>(scaled));
        }
        result.replace(match.capturedStart(1), match.capturedLength(1), written);
        // Resumes behind the number just written, so at factor 2 "12px" becomes "24px" once and is
        // not matched again.
        from = match.capturedStart(1) + written.size();
    }
    return result;
}
