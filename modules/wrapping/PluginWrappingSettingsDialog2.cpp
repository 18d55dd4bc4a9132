#include "modules/wrapping/PluginWrappingSettingsDialog2.h"

#include "app/PluginButton.h"
#include "app/PluginSettings.h"
#include "app/PluginSliderFloat.h"
#include "app/PluginSliderInt.h"
#include "app/uiscale/PluginCursor.h"
#include "app/uiscale/UiScale.h"
#include "modules/wrapping/WrappingParameterFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVariant>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>
#include <QtDebug>

namespace VelmPlugin {

namespace {

const char* const kSettingsPathKey = "wrappingSettingsPath";

QString settingsFolder()
{
    QSettings native;
    const QString fallback = readString(native, QStringLiteral("defaultFilesPath"), QString());
    return readString(native, QLatin1String(kSettingsPathKey), fallback);
}

void rememberSettingsFolder(const QString& chosenFile)
{
    QSettings().setValue(QLatin1String(kSettingsPathKey),
                         QFileInfo(QFileInfo(chosenFile).absolutePath()).canonicalFilePath());
}

} // namespace

PluginWrappingSettingsDialog2::PluginWrappingSettingsDialog2(const Wrapping::WrappingParameters& parameters,
                                                             const QString& /*title*/, const QString& styleSheet)
    : PluginMenuDialog(styleSheet, QString()), m_parameters(parameters)
{
    auto* reset = new PluginButton(tr("Reset To Default"));
    reset->setProperty("full2", true);
    connect(reset, &QAbstractButton::clicked, this, &PluginWrappingSettingsDialog2::onReset);

    auto* load = new PluginButton(tr("Load"));
    auto* save = new PluginButton(tr("Save"));
    connect(load, &QAbstractButton::clicked, this, &PluginWrappingSettingsDialog2::onLoad);
    connect(save, &QAbstractButton::clicked, this, &PluginWrappingSettingsDialog2::onSave);
    auto* fileRow = new QHBoxLayout;
    fileRow->setAlignment(Qt::AlignLeft);
    fileRow->setSpacing(dpiScale(2));
    fileRow->setContentsMargins(0, 0, 0, 0);
    fileRow->addWidget(load);
    fileRow->addWidget(save);

    for (const Wrapping::WrappingParameterField& field : Wrapping::wrappingParameterFields()) {
        const QString caption = tr(field.caption);
        if (field.isInt) {
            auto* slider = new PluginSliderInt(caption, int(field.minimum), int(field.maximum));
            connect(slider, &PluginSliderInt::valueEdited, this, &PluginWrappingSettingsDialog2::readBack);
            m_sliders.append(slider);
        } else {
            auto* slider = new PluginSliderFloat(caption, field.minimum, field.maximum);
            connect(slider, &PluginSliderFloat::valueEdited, this, &PluginWrappingSettingsDialog2::readBack);
            m_sliders.append(slider);
        }
    }
    m_sliders.first()->setFocus();

    QVBoxLayout* content = contentLayout();
    content->insertWidget(0, reset);
    content->insertLayout(1, fileRow);
    for (int i = 0; i < Wrapping::kVisibleWrappingParameterFields; ++i)
        content->insertWidget(2 + i, m_sliders[i]);
    refresh();
}

PluginWrappingSettingsDialog2::~PluginWrappingSettingsDialog2()
{
    // The hidden sliders have no parent.
    for (int i = Wrapping::kVisibleWrappingParameterFields; i < m_sliders.size(); ++i)
        delete m_sliders[i];
}

int PluginWrappingSettingsDialog2::exec()
{
    m_sliders.first()->setFocus(Qt::OtherFocusReason);
    setCursor(pluginCursor(PluginCursorStandard));
    return QDialog::exec();
}

void PluginWrappingSettingsDialog2::refresh()
{
    const QVector<Wrapping::WrappingParameterField>& fields = Wrapping::wrappingParameterFields();
    for (int i = 0; i < fields.size(); ++i) {
        const float value = fields[i].value(m_parameters);
        if (fields[i].isInt)
            static_cast<PluginSliderInt*>(m_sliders[i])->setValue(int(value));
        else
            static_cast<PluginSliderFloat*>(m_sliders[i])->setValue(value);
    }
}

void PluginWrappingSettingsDialog2::readBack()
{
    const QVector<Wrapping::WrappingParameterField>& fields = Wrapping::wrappingParameterFields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].isInt)
            fields[i].setValue(m_parameters, float(static_cast<PluginSliderInt*>(m_sliders[i])->value()));
        else
            fields[i].setValue(m_parameters, static_cast<PluginSliderFloat*>(m_sliders[i])->value());
    }
    // A slider's 4 decimals can round a small minimum to 0.
    m_parameters = Wrapping::clampedToSliderRanges(m_parameters);
}

void PluginWrappingSettingsDialog2::onReset()
{
    m_parameters = Wrapping::WrappingParameters();
    refresh();
}

void PluginWrappingSettingsDialog2::onLoad()
{
    m_childDialogOpen = true;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Wrapping Settings File"), settingsFolder(),
                                                      tr("Files (*.ini);"));
    qDebug() << path;
    if (!path.isEmpty()) {
        const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
        if (read.ok) {
            m_parameters = read.parameters;
            refresh();
            rememberSettingsFolder(path);
        } else {
            showFileProblem(read.error);
        }
    }
    m_childDialogOpen = false;
}

void PluginWrappingSettingsDialog2::onSave()
{
    m_childDialogOpen = true;
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Wrapping Settings File"), settingsFolder(),
                                                      tr("Files (*.ini);"));
    qDebug() << path;
    if (!path.isEmpty()) {
        QString error;
        if (Wrapping::writeWrappingParameterFile(path, m_parameters, &error))
            rememberSettingsFolder(path);
        else
            showFileProblem(error);
    }
    m_childDialogOpen = false;
}

void PluginWrappingSettingsDialog2::showFileProblem(const QString& message)
{
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), message);
}

void PluginWrappingSettingsDialog2::leaveEvent(QEvent* event)
{
    if (m_childDialogOpen) {
        QWidget::leaveEvent(event);
        return;
    }
    PluginMenuDialog::leaveEvent(event);
}

} // namespace VelmPlugin
