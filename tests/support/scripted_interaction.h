// What the tests put in place of the real message boxes: every text recorded, questions answered from a
// queue (Yes when it is empty), the beep, the busy cursor and the end of the process counted.
#pragma once

#include "ui/user_interaction.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class ScriptedInteraction : public UserInteraction
{
public:
    void report(const QString& text) override;
    bool ask(const QString& text) override;
    void beep() override { ++beeps; }
    void setBusyCursor(bool busy) override { busyCursor = busy; }
    void endProcess() override { ++processEnds; }

    void queueAnswer(bool yes) { answers.push_back(yes); }

    // Runs while a message is shown, as the events that a real message box's own event loop delivers.
    std::function<void(const QString&)> whileShown;

    QStringList messages;  // every report and question text, in order
    QStringList questions; // the question texts only
    std::deque<bool> answers;
    int beeps = 0;
    bool busyCursor = false;
    int processEnds = 0;
};
