/*
 * Keeps one slider per row of wrappingParameterFields() and carries values between those sliders
 * and a WrappingParameters. The constructor fills m_sliders in table order, and the row index is
 * what later ties a field to its widget in show and read. A row's isInt picks the slider class at
 * construction, and the static casts rely on that same flag, so the table must not change in
 * between.
 */
#include "modules/wrapping/WrappingParameterSliders.h"

#include "kit/PluginSliderFloat.h"
#include "kit/PluginSliderInt.h"
#include "modules/wrapping/WrappingParameterFile.h"

#include <QVBoxLayout>

namespace VelmPlugin {

WrappingParameterSliders::WrappingParameterSliders(const std::function<QString(const char*)>& caption)
{
    for (const Wrapping::WrappingParameterField& field : Wrapping::wrappingParameterFields()) {
        if (field.isInt)
            m_sliders.append(new PluginSliderInt(caption(field.caption), int(field.minimum), int(field.maximum)));
        else
            m_sliders.append(new PluginSliderFloat(caption(field.caption), field.minimum, field.maximum));
    }
}

WrappingParameterSliders::~WrappingParameterSliders()
{
    // parent() is read from every slider, so this must run before a parent widget deletes its
    // children. A member of the dialog meets that, because members are destroyed before the
    // QWidget base.
    for (QWidget* slider : m_sliders)
        if (!slider->parent())
            delete slider;
}

void WrappingParameterSliders::placeVisible(QVBoxLayout* layout, int first) const
{
    // With first = 2, the 11 visible sliders take layout positions 2 to 12, in table order.
    for (int i = 0; i < Wrapping::kVisibleWrappingParameterFields; ++i)
        layout->insertWidget(first + i, m_sliders[i]);
}

void WrappingParameterSliders::onEdited(QObject* context, const std::function<void()>& edited) const
{
    // Each lambda holds its own copy of edited, and the connections end when context is destroyed.
    for (QWidget* slider : m_sliders) {
        if (auto* i = qobject_cast<PluginSliderInt*>(slider))
            QObject::connect(i, &PluginSliderInt::valueEdited, context, [edited] { edited(); });
        else
            QObject::connect(static_cast<PluginSliderFloat*>(slider), &PluginSliderFloat::valueEdited, context,
                             [edited] { edited(); });
    }
}

void WrappingParameterSliders::show(const Wrapping::WrappingParameters& parameters) const
{
    const QVector<Wrapping::WrappingParameterField>& fields = Wrapping::wrappingParameterFields();
    for (int i = 0; i < fields.size(); ++i) {
        const float value = fields[i].value(parameters);
        if (fields[i].isInt)
            static_cast<PluginSliderInt*>(m_sliders[i])->setValue(int(value));
        else
            static_cast<PluginSliderFloat*>(m_sliders[i])->setValue(value);
    }
}

void WrappingParameterSliders::read(Wrapping::WrappingParameters& parameters) const
{
    const QVector<Wrapping::WrappingParameterField>& fields = Wrapping::wrappingParameterFields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].isInt)
            fields[i].setValue(parameters, float(static_cast<PluginSliderInt*>(m_sliders[i])->value()));
        else
            fields[i].setValue(parameters, static_cast<PluginSliderFloat*>(m_sliders[i])->value());
    }
    // A slider's 4 decimals can round a small minimum to 0.
    parameters = Wrapping::clampedToSliderRanges(parameters);
}

} // namespace VelmPlugin
