// The three ways a window's handler treats a failing step. Every handler uses one of them, so that its
// failure policy is visible where it is written:
//
//   RunReported(user, [&] { ...steps... });   no handling of its own: the first failing step ends the
//                                             command, and its error is shown to the user in a message;
//   RunSilently([&] { ...steps... });         the first failing step ends the handler without a message;
//   Skip([&] { step; });                      skip-on-failure: a failing step is passed over silently and
//                                             the handler goes on; Skip returns whether the step succeeded,
//                                             so a decision can take the branch its own rules name.
//
// Nothing may leave a handler as an exception: Qt's event loop cannot carry one.
#pragma once

#include "ui/user_interaction.h"

#include <QString>
#include <exception>

namespace FailurePolicy {
// The readable text of any failure our layers throw.
QString describe(const std::exception& error);
} // namespace FailurePolicy

template <class Steps> bool RunReported(UserInteraction& user, Steps&& steps)
{
    try {
        steps();
        return true;
    } catch (const std::exception& error) {
        user.report(FailurePolicy::describe(error));
        return false;
    }
}

template <class Steps> bool RunSilently(Steps&& steps)
{
    try {
        steps();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

template <class Step> bool Skip(Step&& step)
{
    return RunSilently(static_cast<Step&&>(step));
}
