#include "account_steps.h"

#include "data/account_sign_in.h"
#include "data/database.h"
#include "data/name_list.h"
#include "data/record_set.h"
#include "ui/app_context.h"
#include "ui/failure_policy.h"

#include <QLineEdit>
#include <QWidget>

bool FindAccount(RecordSet& records, const QString& name)
{
    return AccountSignIn::FindAccount(records, name);
}

bool CurrentPasswordMatches(const RecordSet& records, const QString& typed)
{
    return AccountSignIn::PasswordMatches(records, typed, AccountSignIn::NullPassword::CountsAsEmpty);
}

bool CheckNamedAccount(AppContext& app, const QString& name, const NamedAccountCheck& check)
{
    const auto records = [&app]() -> RecordSet& { return app.db.AccountRecords(); };
    const auto notFound = [&] {
        Skip([&] { app.user.report(QStringLiteral("No User found.")); });
        Skip([&] { check.nameBox->setFocus(); });
    };
    Skip([&] { records().MoveFirst(); });

    bool listed = true; // a failing comparison counts as a match: the search below still decides
    Skip([&] { listed = ExactMatch(name, check.entries); });
    if (!listed) {
        notFound();
        return false;
    }

    bool yes = false;
    Skip([&] { yes = app.user.ask(check.question); });
    if (!yes) {
        Skip(check.onNo);
        return false;
    }
    Skip(check.beforeSearch);

    bool found = false;
    if (!Skip([&] { found = FindAccount(records(), name); })) {
        Skip([&] { app.user.report(check.lookupFailed); });
        return false;
    }
    if (!found) {
        // The name is still listed, but its account has been deleted since the list was filled.
        notFound();
        Skip(check.onGone);
        return false;
    }

    bool passwordGiven = false; // a password that cannot be read or checked is not given
    Skip([&] { passwordGiven = CurrentPasswordMatches(records(), check.passwordBox->text()); });
    if (!passwordGiven) {
        Skip([&] { app.user.report(QStringLiteral("Incorrect Password")); });
        Skip(check.onWrongPassword);
        return false;
    }
    return true;
}
