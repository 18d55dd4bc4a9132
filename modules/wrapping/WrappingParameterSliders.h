#pragma once
// The labelled sliders of the wrapping parameters, one per row of the table in
// WrappingParameterFile.h (int or decimal slider with the row's range), as the
// two parameter dialogs use them: the first kVisibleWrappingParameterFields
// are placed into a dialog's layout, the rest exist without a parent, hold
// their values and are never shown.
//
// Ownership: the sliders are created without a parent; the ones placed into a
// layout then belong to its widget, the others are deleted by this object.
// GUI thread only.

#include "wrapping/WrappingParameters.h"

#include <QString>
#include <QVector>

#include <functional>

class QObject;
class QVBoxLayout;
class QWidget;

namespace VelmPlugin {

class WrappingParameterSliders
{
public:
    // caption turns a table caption into the one shown.
    explicit WrappingParameterSliders(const std::function<QString(const char*)>& caption);
    ~WrappingParameterSliders();
    WrappingParameterSliders(const WrappingParameterSliders&) = delete;
    WrappingParameterSliders& operator=(const WrappingParameterSliders&) = delete;

    QWidget* slider(int index) const { return m_sliders.value(index); }
    int count() const { return m_sliders.size(); }
    // Inserts the visible sliders into layout from position `first` on.
    void placeVisible(QVBoxLayout* layout, int first) const;
    // Calls edited after every user edit of any slider (valueEdited).
    void onEdited(QObject* context, const std::function<void()>& edited) const;
    // Every slider shows its field of parameters (signals blocked by the sliders).
    void show(const Wrapping::WrappingParameters& parameters) const;
    // Every field of the table takes its slider's value, within the slider's range.
    void read(Wrapping::WrappingParameters& parameters) const;

private:
    QVector<QWidget*> m_sliders;
};

} // namespace VelmPlugin
