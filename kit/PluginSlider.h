#pragma once
// Common base of the labelled sliders: a caption, the value and a thin slider
// under them. The visible slider never takes the mouse; the whole control is a
// drag surface that maps the mouse's x position to a value (keeping dpiScale(8)
// pixels at each end of the inner slider, whose width the style sheet fixes).
// While the mouse is over the control a hidden numeric edit replaces the value
// label; a click (press and release) gives that edit the keyboard focus with its
// text selected, so the user can type a number and commit it with Return, Enter
// or by moving the mouse out. The subclass holds the value and reports the end of
// a user edit (valueEdited) on release and on Return.
//
// GUI thread only.

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSlider;

namespace VelmPlugin {

class PluginSlider : public QFrame
{
    Q_OBJECT

public:
    explicit PluginSlider(const QString& caption, QWidget* parent = nullptr);

protected:
    // The subclass's numeric edit (placed into the edit frame by the subclass).
    virtual QLineEdit* edit() const = 0;
    // Emits valueEdited when the value changed since the last report; clears the mark.
    virtual void reportEdit() = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool m_dragging = false;
    QWidget* m_editFrame = nullptr;
    QHBoxLayout* m_editFrameLayout = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_valueLabel = nullptr;
};

} // namespace VelmPlugin
