#pragma once
// Base of the settings dialogs: a frameless, translucent pop-up that behaves like
// a menu of the host. The opener moves it to a point next to the mouse and runs
// it with exec(); on showing it shifts up and left by the nearly invisible band
// the style sheet puts around its visible frame, so the frame's corner lands on
// that point and the mouse is inside. Moving the mouse out of the dialog (band
// included) accepts it - an edit that has the focus then commits its text - and
// Escape rejects it. Openers store settings on accepted().
//
// Widget tree (object names are the style sheet's hooks): the dialog holds the
// frame "margin", which holds "outerFrame", which holds "dialogTitle" (the title
// label) above "innerFrame" (the content layout that subclasses fill).
//
// Created without a parent; GUI thread only.

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace VelmPlugin {

class PluginMenuDialog : public QDialog
{
    Q_OBJECT

public:
    // An empty title shows the application's display name.
    PluginMenuDialog(const QString& styleSheet, const QString& title);

    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    QString title() const;
    void setTitle(const QString& title);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_contentLayout = nullptr;
    QLabel* m_titleLabel = nullptr;
};

} // namespace VelmPlugin
