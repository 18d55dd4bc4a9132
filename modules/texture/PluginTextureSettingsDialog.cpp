/*
 * Lets the user edit the size, distance limit and UV offsets of the output texture. The controls
 * are filled from the stored settings at construction; each edit is gathered into m_settings and
 * announces the offsets, and accepting writes the values to the store. controlValues() is the
 * single place where controls become settings, used for both the edits and the saving.
 */
#include "modules/texture/PluginTextureSettingsDialog.h"

#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginSettings.h"
#include "kit/PluginSliderFloat.h"
#include "kit/PluginSliderInt.h"
#include "services/uiscale/PluginCursor.h"
#include "services/uiscale/UiScale.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace VelmPlugin {

PluginTextureSettingsDialog::PluginTextureSettingsDialog(const QString& styleSheet)
    : PluginMenuDialog(styleSheet, QString())
{
    using namespace TextureTransferKeys;
    auto* presets = new QHBoxLayout;
    presets->setAlignment(Qt::AlignLeft);
    presets->setSpacing(dpiScale(2));
    presets->setContentsMargins(0, 0, 0, 0);
    for (int size : {1024, 2048, 4096, 8192}) {
        auto* button = new PluginButton(QString::number(size));
        // The size travels on the button itself, so one slot serves all presets and reads it back
        // through sender().
        button->setProperty("value", size);
        button->setProperty("half", true);
        connect(button, &QAbstractButton::clicked, this, &PluginTextureSettingsDialog::onSizePreset);
        presets->addWidget(button);
        m_sizeButtons.append(button);
    }

    // The lower bound of 1 keeps either side of the output image from becoming 0.
    m_width = new PluginSliderInt(QStringLiteral("Width"), 1, kMaxSize);
    m_height = new PluginSliderInt(QStringLiteral("Height"), 1, kMaxSize);
    m_limitDistance = new PluginCheckBox(QStringLiteral("Limit Distance"));
    m_limitDistance->setProperty("full2", true);
    m_distance = new PluginSliderFloat(QStringLiteral("Distance"), 0.0f, kMaxDistance);
    m_uOffset = new PluginSliderInt(QStringLiteral("U Offset"), -kMaxOffset, kMaxOffset);
    m_vOffset = new PluginSliderInt(QStringLiteral("V Offset"), -kMaxOffset, kMaxOffset);

    for (PluginSliderInt* slider : {m_width, m_height, m_uOffset, m_vOffset})
        connect(slider, &PluginSliderInt::valueEdited, this, &PluginTextureSettingsDialog::updateSettings);
    connect(m_distance, &PluginSliderFloat::valueEdited, this, &PluginTextureSettingsDialog::updateSettings);
    connect(m_limitDistance, &QAbstractButton::toggled, this, &PluginTextureSettingsDialog::updateSettings);

    QVBoxLayout* content = contentLayout();
    int row = 0;
    // Inserting from index 0 upward places these controls ahead of whatever the base dialog
    // already has in its layout.
    content->insertWidget(row++, m_width);
    content->insertWidget(row++, m_height);
    content->insertLayout(row++, presets);
    content->insertSpacing(row++, dpiScale(10));
    content->insertWidget(row++, m_limitDistance);
    content->insertWidget(row++, m_distance);
    content->insertWidget(row++, m_uOffset);
    content->insertWidget(row++, m_vOffset);

    connect(this, &QDialog::accepted, this, &PluginTextureSettingsDialog::saveSettings);
    // Loading sets the controls, and the explicit update then brings m_settings in line with them,
    // whether or not the setters emit the signals connected above. The offsets emitted here reach
    // no outside receiver, since nobody can connect before the constructor ends.
    loadSettings();
    updateSettings();
}

int PluginTextureSettingsDialog::exec()
{
    setCursor(pluginCursor(PluginCursorStandard));
    return PluginMenuDialog::exec();
}

void PluginTextureSettingsDialog::onSizePreset()
{
    bool ok = false;
    // ok stays false when there is no sender or its property is missing or not a number; the
    // preset then falls back to 1024.
    int size = sender() ? sender()->property("value").toInt(&ok) : 0;
    if (!ok)
        size = 1024;
    // A preset makes the output square. Both sides are set before the one update, so m_settings
    // takes them together.
    m_width->setValue(size);
    m_height->setValue(size);
    updateSettings();
}

TextureTransferSettings PluginTextureSettingsDialog::controlValues() const
{
    TextureTransferSettings s;
    s.width = m_width->value();
    s.height = m_height->value();
    s.limitDistance = m_limitDistance->isChecked();
    // Read even when the limit is off, so the chosen distance is stored and returns when the limit
    // is switched on again.
    s.distance = m_distance->value();
    s.uOffset = m_uOffset->value();
    s.vOffset = m_vOffset->value();
    return s;
}

void PluginTextureSettingsDialog::updateSettings()
{
    m_settings = controlValues();
    emit offsetUpdate(m_settings.uOffset, m_settings.vOffset);
}

void PluginTextureSettingsDialog::loadSettings()
{
    std::unique_ptr<QSettings> store = openInstallationSettings();
    // The controller resets the stored offsets when it is built, so the offsets found here are
    // those last accepted since then.
    const TextureTransferSettings s = readTextureTransferSettings(*store);
    m_width->setValue(s.width);
    m_height->setValue(s.height);
    m_limitDistance->setChecked(s.limitDistance);
    m_distance->setValue(s.distance);
    m_uOffset->setValue(s.uOffset);
    m_vOffset->setValue(s.vOffset);
}

void PluginTextureSettingsDialog::saveSettings()
{
    std::unique_ptr<QSettings> store = openInstallationSettings();
    // Takes the values straight from the controls, so saving does not depend on an earlier
    // updateSettings(). sync() writes them out at once instead of leaving that to QSettings.
    writeTextureTransferSettings(*store, controlValues());
    store->sync();
}

} // namespace VelmPlugin
