#pragma once
// The bar between the page area and the steps bar: three error rows, created
// hidden. Rows 0 and 1 are the fixed checks of the input meshes (no intersection
// between base mesh and scan; base mesh finer than the scan) and stay visible once
// shown; row 2 carries a free text that pages set and clear.
//
// GUI thread only. showError ignores a number that names no row (callers pass 0 to 2).

#include "kit/ErrorFrame.h"

#include <QList>
#include <QWidget>

namespace VelmPlugin {

class PluginErrorBar : public QWidget
{
    Q_OBJECT

public:
    explicit PluginErrorBar(QWidget* parent = nullptr);

    void showError(int index);
    // Sets the free-text row's text and shows it (also when the text is empty).
    void setErrorText(const QString& message);
    // Empties and hides the free-text row; the fixed rows stay.
    void clearErrors();

    const QList<ErrorFrame*>& rows() const { return m_rows; }

private:
    QList<ErrorFrame*> m_rows;
};

} // namespace VelmPlugin
