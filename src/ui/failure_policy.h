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

#include "data/database_error.h"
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

// A store or a deletion under skip-on-failure, with one exception: when it is refused because another
// program changed or deleted the record since it was read, the user is told (nobody may believe it
// happened), and the caller refills its list.
enum class StoreOutcome
{
    Done,
    ChangedElsewhere,
    Failed,
};
template <class Step> StoreOutcome SkipUnlessChangedElsewhere(UserInteraction& user, Step&& step)
{
    try {
        step();
        return StoreOutcome::Done;
    } catch (const RecordChangedElsewhere& refused) {
        Skip([&] { user.report(refused.message()); });
        return StoreOutcome::ChangedElsewhere;
    } catch (const std::exception&) {
        return StoreOutcome::Failed;
    }
}
