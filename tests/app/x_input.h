// Keys, text and clicks sent to the X display as a user's own (xdotool), for the tests that run under a
// real window manager. Each call lets the test's events run until xdotool is done; false when it failed.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

bool Xdo(const QStringList& args);
bool PressKeys(const QString& keys);
bool TypeText(const QString& text);
// A click of the first button in the middle of `w`.
bool ClickOn(QWidget* w);
