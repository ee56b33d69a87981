#include "scripted_interaction.h"

void ScriptedInteraction::report(const QString& text)
{
    messages.append(text);
    if (whileShown)
        whileShown(text);
}

bool ScriptedInteraction::ask(const QString& text)
{
    messages.append(text);
    questions.append(text);
    if (whileShown)
        whileShown(text);
    if (answers.empty())
        return true;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}
