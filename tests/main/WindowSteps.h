#pragma once
// Moving between the main window's pages as a user does: a click on a step of the
// window's steps bar.

#include "kit/PluginContainerStepsBar.h"
#include "shell/WindowMain.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

namespace WindowSteps {

// Clicks the step named `title`; a failure when the bar has none.
inline void goTo(const VelmPlugin::WindowMain& window, const QString& title)
{
    for (QAbstractButton* b : window.stepsBar()->findChildren<QAbstractButton*>())
        if (b->property("navigationButton").toBool() && b->text() == title) {
            QTest::mouseClick(b, Qt::LeftButton);
            QCoreApplication::processEvents();
            return;
        }
    ADD_FAILURE() << "no step " << title.toStdString();
}

} // namespace WindowSteps
