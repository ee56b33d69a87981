/*
 * Unloads four windows, then closes the database last, because that ends the process and later
 * steps would be lost.
 */
#include "quit_application.h"

#include "app/window_registry.h"
#include "data/database.h"
#include "ui/app_context.h"
#include "ui/window_set.h"

void QuitApplication(AppContext& app)
{
    app.windows.unload(WindowName::frmSplash1);
    app.windows.unload(WindowName::Form4);
    app.windows.unload(WindowName::Dialog);
    app.windows.unload(WindowName::Dialog1);
    app.db.CloseDatabase();
}
