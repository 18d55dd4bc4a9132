/*
 * Turns button clicks into signals for the page and shows the two texture sizes. Clicks on
 * "Project" and "Extrapolate" are passed on as they are, while the two dialog buttons go through
 * slots that add a screen position. Results come back through onSizeChanged and through the bar's
 * projectFinished signal, which the bar connects to its own onProjectFinished.
 */
#include "modules/texture/PluginTextureBar.h"

#include "kit/PluginButton.h"
#include "services/uiscale/UiScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace VelmPlugin {

namespace {

QString sizeText(const char* caption, QSize size)
{
    // Each arg call fills the lowest numbered marker still open, so caption, width and height must
    // follow in this order. The font tag makes QLabel treat the text as rich text.
    return QStringLiteral("%1: <font color=#FFA500>%2 x %3</font>")
        .arg(QLatin1String(caption))
        .arg(size.width())
        .arg(size.height());
}

} // namespace

PluginTextureBar::PluginTextureBar(QSize inputSize, QWidget* parent) : PluginTopBar(parent), m_inputSize(inputSize)
{
    m_project = new PluginButton(QStringLiteral("Project"));
    m_project->setStatusTip(QStringLiteral("Start texture transferring"));
    connect(m_project, &QAbstractButton::clicked, this, &PluginTextureBar::projectClicked);
    m_extrapolate = new PluginButton(QStringLiteral("Extrapolate"));
    connect(m_extrapolate, &QAbstractButton::clicked, this, &PluginTextureBar::extrapolateClicked);
    m_preferences = new PluginButton(QStringLiteral("Preferences"));
    m_preferences->setStatusTip(QStringLiteral("Configure output texture parameters"));
    connect(m_preferences, &QAbstractButton::clicked, this, &PluginTextureBar::onOpenPresetClick);
    m_export = new PluginButton(QStringLiteral("Export Texture"));
    connect(m_export, &QAbstractButton::clicked, this, &PluginTextureBar::onOpenExportClick);

    // Whoever emits projectFinished on the bar thereby updates its buttons. The direct call sets
    // the state that holds before any projection; it needs m_extrapolate and m_export to exist
    // already.
    connect(this, &PluginTextureBar::projectFinished, this, &PluginTextureBar::onProjectFinished);
    onProjectFinished(false);

    m_outputLabel = new QLabel;
    m_outputLabel->hide();
    m_inputLabel = new QLabel(sizeText("Input size", m_inputSize));

    auto* row = new QHBoxLayout;
    row->setSpacing(dpiScale(2));
    row->setAlignment(Qt::AlignLeft);
    row->addWidget(m_project);
    row->addWidget(m_extrapolate);
    row->addWidget(m_preferences);
    row->addWidget(m_export);
    row->addStretch(100);
    row->addWidget(m_inputLabel);
    row->addSpacing(dpiScale(10));
    row->addWidget(m_outputLabel);
    m_layout->addLayout(row);
}

void PluginTextureBar::onSizeChanged(QSize newSize)
{
    m_outputSize = newSize;
    m_outputLabel->setText(sizeText("Output size", newSize));
    m_outputLabel->show();
}

void PluginTextureBar::onProjectFinished(bool haveTexture)
{
    m_extrapolate->setEnabled(haveTexture);
    m_extrapolate->setStatusTip(haveTexture ? QStringLiteral("Extrapolates empty texture area after projection")
                                            : QStringLiteral("Click \"Project\" before extrapolation"));
    m_export->setEnabled(haveTexture);
    m_export->setStatusTip(haveTexture ? QStringLiteral("Export texture as a separate file")
                                       : QStringLiteral("Click \"Project\" before exporting texture"));
}

QPoint PluginTextureBar::lowerLeftOf(QObject* object) const
{
    // Without a sending widget, as when the slot is called directly and sender() is null, the
    // bar's own lower left corner is used.
    auto* button = qobject_cast<QWidget*>(object);
    if (!button)
        return mapToGlobal(QPoint(0, height()));
    // geometry() is in the parent's coordinates, so the parent has to map it, not the button.
    const QRect geometry = button->geometry();
    return button->parentWidget()->mapToGlobal(QPoint(geometry.left(), geometry.bottom()));
}

void PluginTextureBar::onOpenPresetClick()
{
    emit openSettingsDialog(lowerLeftOf(sender()));
}

void PluginTextureBar::onOpenExportClick()
{
    emit openExportDialog(lowerLeftOf(sender()));
}

} // namespace VelmPlugin
