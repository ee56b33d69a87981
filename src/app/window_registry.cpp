/*
 * Tells the window set of an AppContext which windows the program has, giving it for each a name,
 * a placement and a function that makes the window. What is handed over is the function, not a
 * finished window. A new window needs a constructor that takes the AppContext alone, and its own
 * line in RegisterWindows.
 */
#include "window_registry.h"

#include "accounts/add_account_dialog.h"
#include "accounts/change_password_dialog.h"
#include "accounts/delete_account_window.h"
#include "accounts/sign_in_window.h"
#include "app/about_window.h"
#include "app/current_user_card.h"
#include "app/first_account_window.h"
#include "app/main_window.h"
#include "app/splash_window.h"
#include "profiles/add_profile_window.h"
#include "profiles/delete_profile_window.h"
#include "profiles/search_window.h"
#include "ui/app_context.h"
#include "ui/window_set.h"

namespace {
template <class W> void add(AppContext& app, const QString& name, WindowSet::Placement placement)
{
    // The function holds `app` by reference, so it must not be called once `app` is gone.
    app.windows.add(name, placement, [&app] { return new W(app); });
}
} // namespace

void RegisterWindows(AppContext& app)
{
    using P = WindowSet::Placement;
    add<frmSplash>(app, WindowName::frmSplash, P::TopLevel);
    add<frmLogin>(app, WindowName::frmLogin, P::TopLevel);
    add<MDIForm1>(app, WindowName::MDIForm1, P::TopLevel);
    add<frmSplash1>(app, WindowName::frmSplash1, P::TopLevel);
    add<Dialog>(app, WindowName::Dialog, P::TopLevel);
    add<Dialog1>(app, WindowName::Dialog1, P::TopLevel);
    add<Form4>(app, WindowName::Form4, P::TopLevel);
    add<FirstAccountWindow>(app, WindowName::FirstAccount, P::TopLevel);
    add<AboutWindow>(app, WindowName::About, P::TopLevel);
    add<Form3>(app, WindowName::Form3, P::MaximisedSubWindow);
    add<Form2>(app, WindowName::Form2, P::MaximisedSubWindow);
    // The one sub-window that is not registered as maximised.
    add<Form1>(app, WindowName::Form1, P::SubWindow);
}
