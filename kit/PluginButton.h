#pragma once
// The plain button of every bar and dialog: a tool button that never takes the
// keyboard focus and shows the plug-in's arrow cursor, greyed while it is disabled.
// Its look comes from the application style sheet.
//
// GUI thread only.

#include <QToolButton>

namespace VelmPlugin {

class PluginButton : public QToolButton
{
    Q_OBJECT

public:
    explicit PluginButton(const QString& text, QWidget* parent = nullptr);

    // For a button whose click takes the window away (Cancel, the title bar's close
    // button): its pressed and released looks are drawn with the next repaint instead
    // of at once, so that the click is handled before anything is drawn. Qt's buttons
    // repaint at the press and again right before they report the click, and each
    // repaint composes the whole window anew with its 3D views, which a software
    // renderer on a busy machine takes tens of milliseconds for.
    void setClickedBeforeDrawn(bool on) { m_clickedBeforeDrawn = on; }

protected:
    void enterEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateCursor();

    bool m_clickedBeforeDrawn = false;
};

} // namespace VelmPlugin
