#pragma once
// The bottom bar of the wizard: "<" and ">" with one checkable step button per
// page between them (the navigation row, laid out only when the bar is built with
// navigation), and "Done" and "Cancel" on the action row. The bar only presents
// and reports: the main window decides what a click means, which page is current
// and when the bar is locked (setStepsEnabled(false) while a long computation
// runs; "Cancel" always stays usable).
//
// Stepping by keyboard and mouse goes through requestNext()/requestPrev(), which
// act only while the matching arrow is enabled: the "next widget" and "prev
// widget" actions (standard Forward and Back keys, in the bar's action list) use
// them, and so must the window for the mouse's forward and back buttons, so that a
// locked bar stops every way of changing the page.
//
// GUI thread only.

#include <QFrame>

class QAction;
class QButtonGroup;
class QHBoxLayout;

namespace VelmPlugin {

class PluginButton;

class PluginContainerStepsBar : public QFrame
{
    Q_OBJECT

public:
    explicit PluginContainerStepsBar(bool showNavigation, QWidget* parent = nullptr);
    ~PluginContainerStepsBar() override;

    // Adds a step button labelled `title` before ">"; its index is the number of
    // steps added before it.
    void addStep(const QString& title);
    void setCurrentStep(int index);
    void setPrevEnabled(bool enabled);
    void setNextEnabled(bool enabled);
    // Enables or disables "<", ">", "Done" and every step button; never "Cancel".
    void setStepsEnabled(bool enabled);

    QAction* nextAction() const { return m_nextAction; }
    QAction* prevAction() const { return m_prevAction; }

public slots:
    void onBtnGroupClick(int index, bool checkedState);
    // Emit nextClicked()/prevClicked() only while the arrow is enabled.
    void requestNext();
    void requestPrev();
    void unlockDone();

signals:
    void nextClicked();
    void prevClicked();
    void doneClicked();
    void cancelClicked();
    void tabClicked(int index);

private:
    QHBoxLayout* m_navigationRow = nullptr;
    PluginButton* m_nextButton = nullptr;
    PluginButton* m_prevButton = nullptr;
    PluginButton* m_doneButton = nullptr;
    PluginButton* m_cancelButton = nullptr;
    QButtonGroup* m_stepGroup = nullptr;
    QAction* m_nextAction = nullptr;
    QAction* m_prevAction = nullptr;
};

} // namespace VelmPlugin
