// Every window of the program with where it lives (their names: ui/window_names.h).
#pragma once

#include "ui/window_names.h"

struct AppContext;

// Makes every window known to the window set of `app`.
void RegisterWindows(AppContext& app);
