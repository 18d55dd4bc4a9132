#pragma once
// A frame with one "Zuve" tool button (object name "compute") whose click
// emits computeClicked. The wrapping page creates one and hands it to its
// view, which keeps it out of every layout and connects none of its signals:
// no flow of the application reaches it.
//
// GUI thread only.

#include <QFrame>

class QToolButton;

namespace VelmPlugin {

class PluginWrappingButtons : public QFrame
{
    Q_OBJECT

public:
    explicit PluginWrappingButtons(QWidget* parent = nullptr);

    void setComputeEnabled(bool enabled);

signals:
    void computeClicked();
    void applyClicked(); // never emitted
    void resetClicked(); // never emitted

private:
    QToolButton* m_compute = nullptr;
};

} // namespace VelmPlugin
