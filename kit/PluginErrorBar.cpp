/*
 * Builds the rows once from a fixed table of texts; afterwards the methods only show or hide a
 * row, or change the last one's text, addressing it by its position in m_rows.
 */
#include "kit/PluginErrorBar.h"

#include "exchange/ZuveChecks.h"

#include <QLabel>
#include <QVBoxLayout>

namespace VelmPlugin {

PluginErrorBar::PluginErrorBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order here sets the row numbers: showError(1) shows the second text, and the literal 2
    // in setErrorText and clearErrors needs the empty entry to stay third.
    const QString texts[] = {
        zuveNoIntersectionText(),
        zuveBaseFinerThanScanText(),
        QString(),
    };
    for (const QString& text : texts) {
        auto* row = new ErrorFrame(text, this);
        layout->addWidget(row);
        // The list only borrows the pointer; the bar owns the row as its Qt parent.
        m_rows.append(row);
    }
}

void PluginErrorBar::showError(int index)
{
    // The number comes through the window's slot as given: one that names no
    // row shows nothing.
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows.at(index)->show();
}

void PluginErrorBar::setErrorText(const QString& message)
{
    m_rows.at(2)->textLabel()->setText(message);
    m_rows.at(2)->show();
}

void PluginErrorBar::clearErrors()
{
    m_rows.at(2)->textLabel()->clear();
    m_rows.at(2)->hide();
}

} // namespace VelmPlugin
